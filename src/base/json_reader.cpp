#include "base/json_reader.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vorn {

namespace {

const char* kindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::null:
      return "null";
    default:
      return "number";
  }
}

Error typeError(const Json& value, const std::string& path, std::string_view type) {
  return errorf("json: cannot unmarshal {} into {} of type {}", kindName(value),
                path.empty() ? "record" : "field " + path, type);
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Json parseJson(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    std::string message = e.what();
    if (auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
    // The last token read may be part of a secret.
    if (auto quoted = message.find("; last read:"); quoted != std::string::npos) {
      message.erase(quoted);
    }
    throw Error(message);
  }
}

JsonRecordReader& JsonRecordReader::text(std::string name, std::string& field) {
  return member(std::move(name), [&field](const Json& value, const std::string& path) {
    if (value.is_null()) return;
    if (!value.is_string()) throw typeError(value, path, "string");
    field = value.get<std::string>();
  });
}

JsonRecordReader& JsonRecordReader::boolean(std::string name, bool& field) {
  return member(std::move(name), [&field](const Json& value, const std::string& path) {
    if (value.is_null()) return;
    if (!value.is_boolean()) throw typeError(value, path, "bool");
    field = value.get<bool>();
  });
}

JsonRecordReader& JsonRecordReader::time(std::string name, Timestamp& field) {
  return member(std::move(name), [&field](const Json& value, const std::string& path) {
    if (value.is_null()) return;
    if (!value.is_string()) throw typeError(value, path, "time");
    auto parsed = parseRFC3339(value.get<std::string>());
    if (!parsed) throw errorf("{}: not an RFC 3339 time", path);
    field = *parsed;
  });
}

JsonRecordReader& JsonRecordReader::member(
    std::string name, std::function<void(const Json&, const std::string&)> decode) {
  fields_.push_back({std::move(name), std::move(decode)});
  return *this;
}

void JsonRecordReader::read(const Json& value) const {
  if (value.is_null()) return;
  if (!value.is_object()) throw typeError(value, path_, "object");
  for (const auto& [key, member] : value.items()) {
    if (const Field* field = find(key)) field->decode(member, pathOf(field->name));
  }
}

const JsonRecordReader::Field* JsonRecordReader::find(const std::string& key) const {
  for (const auto& field : fields_) {
    if (field.name == key) return &field;
  }
  for (const auto& field : fields_) {
    if (equalFoldASCII(field.name, key)) return &field;
  }
  return nullptr;
}

std::string JsonRecordReader::pathOf(const std::string& name) const {
  return path_.empty() ? name : path_ + "." + name;
}

}  // namespace vorn
