// Reading JSON into records with the rules of Go's encoding/json, which
// wrote the files we read: members are matched to fields by name, exactly or
// else without regard to ASCII letter case, and applied in document order;
// unknown members are ignored; absent members and null leave a field as it
// was; a member of the wrong JSON type is an error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_scanner.h"
#include "base/timestamp.h"

namespace vorn {

class JsonRecordReader {
 public:
  // Reads one member's value from the scanner; `path` names the member in
  // error messages ("secrets.cert_pin").
  using Decode = std::function<void(JsonScanner& in, const std::string& path)>;

  // `path` names the record itself in error messages; empty at the top.
  explicit JsonRecordReader(std::string path = "") : path_(std::move(path)) {}

  JsonRecordReader& text(std::string name, std::string& field);
  JsonRecordReader& boolean(std::string name, bool& field);
  // A number read as Go reads a float64; one out of its range is an error.
  JsonRecordReader& number(std::string name, double& field);
  // A whole number read as Go reads an int64: a fraction, an exponent or a
  // value out of its range is an error. An absent member leaves it unset.
  JsonRecordReader& integer(std::string name, std::optional<std::int64_t>& field);
  // An RFC 3339 text.
  JsonRecordReader& time(std::string name, Timestamp& field);
  // The same for an optional time, which an absent member leaves unset.
  JsonRecordReader& time(std::string name, std::optional<Timestamp>& field);
  JsonRecordReader& member(std::string name, Decode decode);

  // A member no field takes, kept as it stands.
  struct Unknown {
    std::string after;  // the member before it in the document; empty for the first
    std::string name;
    std::string json;
  };
  // Collects the members no field takes into `unknown`, in document order.
  JsonRecordReader& keepUnknown(std::vector<Unknown>& unknown);

  // Fills the fields from the next value, which must be an object or null
  // (null changes nothing). Throws Error on bad syntax or a member of the
  // wrong type; messages never quote the text, which may hold secrets.
  void read(JsonScanner& in) const;
  // Reads a whole document that holds one such value.
  void readDocument(std::string_view text) const;

 private:
  struct Field {
    std::string name;
    Decode decode;
  };
  const Field* find(const std::string& key) const;

  std::string path_;
  std::vector<Field> fields_;
  std::vector<Unknown>* unknown_ = nullptr;
};

// The error for a value of the wrong kind, as Go words it.
Error jsonTypeError(JsonScanner::Kind found, const std::string& path, std::string_view type);

}  // namespace vorn
