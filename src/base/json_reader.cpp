#include "base/json_reader.h"

#include <charconv>

#include <fmt/format.h>

#include "base/error.h"
#include "base/strings.h"

namespace vorn {

namespace {

using Kind = JsonScanner::Kind;

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::object:
      return "object";
    case Kind::array:
      return "array";
    case Kind::string:
      return "string";
    case Kind::number:
      return "number";
    case Kind::boolean:
      return "bool";
    case Kind::null:
      return "null";
  }
  return "value";
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads a value of `want` kind, or consumes a null and returns false.
bool present(JsonScanner& in, Kind want, const std::string& path, std::string_view type) {
  Kind kind = in.peek();
  if (kind == Kind::null) {
    in.readNull();
    return false;
  }
  if (kind != want) throw jsonTypeError(kind, path, type);
  return true;
}

// nullopt for null.
std::optional<Timestamp> timeValue(JsonScanner& in, const std::string& path) {
  if (!present(in, Kind::string, path, "time")) return std::nullopt;
  auto parsed = parseRFC3339(in.readString());
  if (!parsed) throw errorf("{}: not an RFC 3339 time", path);
  return parsed;
}

}  // namespace

Error jsonTypeError(Kind found, const std::string& path, std::string_view type) {
  return errorf("json: cannot unmarshal {} into {} of type {}", kindName(found),
                path.empty() ? "record" : "field " + path, type);
}

JsonRecordReader& JsonRecordReader::text(std::string name, std::string& field) {
  return member(std::move(name), [&field](JsonScanner& in, const std::string& path) {
    if (present(in, Kind::string, path, "string")) field = in.readString();
  });
}

JsonRecordReader& JsonRecordReader::boolean(std::string name, bool& field) {
  return member(std::move(name), [&field](JsonScanner& in, const std::string& path) {
    if (present(in, Kind::boolean, path, "bool")) field = in.readBoolean();
  });
}

JsonRecordReader& JsonRecordReader::integer(std::string name, std::optional<std::int64_t>& field) {
  return member(std::move(name), [&field](JsonScanner& in, const std::string& path) {
    if (!present(in, Kind::number, path, "int64")) return;
    std::string_view literal = in.readNumber();
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (ec != std::errc() || end != literal.data() + literal.size()) {
      throw errorf("json: cannot unmarshal number {} into field {} of type int64", literal, path);
    }
    field = value;
  });
}

JsonRecordReader& JsonRecordReader::number(std::string name, double& field) {
  return member(std::move(name), [&field](JsonScanner& in, const std::string& path) {
    if (!present(in, Kind::number, path, "float64")) return;
    std::string_view literal = in.readNumber();
    double value = 0;
    if (!parseFloat(literal, value)) {
      throw errorf("json: cannot unmarshal number {} into field {} of type float64", literal, path);
    }
    field = value;
  });
}

JsonRecordReader& JsonRecordReader::time(std::string name, Timestamp& field) {
  return member(std::move(name), [&field](JsonScanner& in, const std::string& path) {
    if (auto parsed = timeValue(in, path)) field = *parsed;
  });
}

JsonRecordReader& JsonRecordReader::time(std::string name, std::optional<Timestamp>& field) {
  return member(std::move(name), [&field](JsonScanner& in, const std::string& path) {
    if (auto parsed = timeValue(in, path)) field = parsed;
  });
}

JsonRecordReader& JsonRecordReader::member(std::string name, Decode decode) {
  fields_.push_back({std::move(name), std::move(decode)});
  return *this;
}

JsonRecordReader& JsonRecordReader::keepUnknown(std::vector<Unknown>& unknown) {
  unknown_ = &unknown;
  return *this;
}

void JsonRecordReader::read(JsonScanner& in) const {
  if (!present(in, Kind::object, path_, "object")) return;
  in.beginObject();
  std::string key;
  std::string previous;
  while (in.nextMember(key)) {
    const Field* field = find(key);
    if (field != nullptr) {
      field->decode(in, path_.empty() ? field->name : path_ + "." + field->name);
    } else if (unknown_ != nullptr) {
      unknown_->push_back({previous, key, std::string(in.readRaw())});
    } else {
      in.skipValue();
    }
    // Written back, a known member goes by its field's own name.
    previous = field != nullptr ? field->name : key;
  }
}

void JsonRecordReader::readDocument(std::string_view text) const {
  JsonScanner in(text);
  read(in);
  in.finish();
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

}  // namespace vorn
