// Reading JSON into records with the rules of Go's encoding/json, which
// wrote the files we read: members are matched to fields by name, exactly or
// else without regard to ASCII letter case; unknown members are ignored;
// absent members and null leave a field as it was; a member of the wrong
// JSON type is an error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/timestamp.h"

namespace vorn {

// Keeps the members in document order, which is the order Go applies them in.
using Json = nlohmann::ordered_json;

// Parses one JSON document. Throws Error on a syntax error; the message
// names the place but never quotes the text, which may hold secrets.
Json parseJson(std::string_view text);

class JsonRecordReader {
 public:
  // `path` names the record in error messages ("secrets"); empty at the top.
  explicit JsonRecordReader(std::string path = "") : path_(std::move(path)) {}

  JsonRecordReader& text(std::string name, std::string& field);
  JsonRecordReader& boolean(std::string name, bool& field);
  // An RFC 3339 text.
  JsonRecordReader& time(std::string name, Timestamp& field);
  // Any other member: `decode` gets the value (null included) and the
  // member's path for its own messages.
  JsonRecordReader& member(std::string name,
                           std::function<void(const Json&, const std::string&)> decode);

  // Fills the fields from `value`, which must be an object or null (null
  // changes nothing). Throws Error on a member of the wrong type.
  void read(const Json& value) const;

 private:
  struct Field {
    std::string name;
    std::function<void(const Json&, const std::string&)> decode;
  };
  const Field* find(const std::string& key) const;
  std::string pathOf(const std::string& name) const;

  std::string path_;
  std::vector<Field> fields_;
};

}  // namespace vorn
