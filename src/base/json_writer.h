// JSON written byte for byte as Go's encoding/json MarshalIndent(v, "", "  ")
// writes it, so files stay identical to those of earlier releases and of the
// server script: records keep their field order, generic objects (Go's maps)
// sort their keys, texts get the HTML-safe escapes.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

class JsonValue {
 public:
  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool value) : kind_(Kind::boolean), boolean_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonValue(T value)
      : kind_(Kind::number), number_(static_cast<std::int64_t>(value)) {}
  JsonValue(std::string value) : kind_(Kind::text), text_(std::move(value)) {}
  JsonValue(std::string_view value) : JsonValue(std::string(value)) {}
  JsonValue(const char* value) : JsonValue(std::string(value)) {}

  // A struct: members are written in the order they are added.
  static JsonValue record();
  // A map: members are written in ascending byte order of their keys.
  static JsonValue object();
  static JsonValue array();
  static JsonValue array(const std::vector<std::string>& texts);
  // Text that is JSON already (read from a document), written as it stands.
  static JsonValue raw(std::string json);

  // Adds a member to a record or object; an object replaces an equal key.
  JsonValue& add(std::string key, JsonValue value);
  // Adds the member unless `value` is empty as Go's omitempty sees it.
  JsonValue& addUnlessEmpty(std::string key, JsonValue value);
  JsonValue& push(JsonValue value);
  // Adds a member to a record right after the member named `previous`: at
  // the front when `previous` is empty, at the end when there is no such member.
  JsonValue& insertAfter(const std::string& previous, std::string key, JsonValue value);

  // Go's omitempty test: false, 0, "", null, an empty array or an empty map.
  // A record is never empty.
  bool isEmpty() const;

  friend std::string marshalIndent(const JsonValue& value);

 private:
  enum class Kind { null, boolean, number, text, array, record, object, raw };
  explicit JsonValue(Kind kind) : kind_(kind) {}
  void write(std::string& out, int depth) const;

  Kind kind_ = Kind::null;
  bool boolean_ = false;
  std::int64_t number_ = 0;
  std::string text_;
  std::vector<JsonValue> items_;
  std::vector<std::pair<std::string, JsonValue>> members_;
};

// The document with two-space indentation and no trailing newline.
std::string marshalIndent(const JsonValue& value);

// A JSON string literal with Go's escapes: \" \\ \b \f \n \r \t (as Go 1.22
// and later write them), \u00XX for other control bytes, \u003c \u003e \u0026,
// \u2028 \u2029, and \ufffd for each byte that is not valid UTF-8.
std::string jsonQuote(std::string_view text);

}  // namespace vorn
