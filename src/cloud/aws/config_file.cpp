#include "cloud/aws/config_file.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/strings.h"

namespace vorn::aws {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isComment(std::string_view line) {
  std::string_view content = trimSpace(line);
  return content.starts_with('#') || content.starts_with(';');
}

// "[ profile  work ] ; note" -> "profile work"; nullopt when not a header.
std::optional<std::string> sectionHeader(std::string_view line) {
  line = line.substr(0, line.find_first_of("#;"));
  line = trimSpace(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  std::string_view inner = trimSpace(line.substr(1, line.size() - 2));
  auto space = inner.find_first_of(" \t");
  if (space == std::string_view::npos) return std::string(inner);
  return std::string(inner.substr(0, space)) + " " + std::string(trimSpace(inner.substr(space)));
}

// Cuts a value's trailing comment, which must follow white space.
std::string_view withoutTrailingComment(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((text[i] == '#' || text[i] == ';') && isBlank(text[i - 1])) return text.substr(0, i);
  }
  return text;
}

struct KeyValue {
  std::string key;
  std::string value;
};

// "key = value" or "key: value", whichever separator comes first.
std::optional<KeyValue> splitProperty(std::string_view text) {
  auto separator = text.find_first_of("=:");
  if (separator == std::string_view::npos) return std::nullopt;
  std::string key = lower(trimSpace(text.substr(0, separator)));
  if (key.empty()) return std::nullopt;
  return KeyValue{key, std::string(trimSpace(text.substr(separator + 1)))};
}

class Parser {
 public:
  void line(std::string_view text) {
    if (trimSpace(text).empty() || isComment(text)) return;
    if (auto header = sectionHeader(text)) {
      section_ = &sections_[*header];
      property_.clear();
    } else if (isBlank(text.front())) {
      indented(text);
    } else if (auto property = splitProperty(withoutTrailingComment(text))) {
      if (section_ == nullptr) return;  // keys before any section belong to nothing
      section_->values[property->key] = property->value;
      section_->nested.erase(property->key);
      property_ = property->key;
    }
  }

  ConfigSections take() { return std::move(sections_); }

 private:
  // An indented line opens or extends a sub-section under an empty value, or
  // continues a non-empty one. Comments stay part of such lines.
  void indented(std::string_view text) {
    if (section_ == nullptr || property_.empty()) return;
    std::string& value = section_->values[property_];
    if (value.empty()) {
      if (auto entry = splitProperty(text)) section_->nested[property_][entry->key] = entry->value;
    } else {
      value += "\n";
      value += trimSpace(text);
    }
  }

  ConfigSections sections_;
  ConfigSection* section_ = nullptr;
  std::string property_;
};

}  // namespace

std::string ConfigSection::value(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

ConfigSections parseConfigFile(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Parser parser;
  while (!text.empty()) {
    auto end = text.find('\n');
    parser.line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return parser.take();
}

}  // namespace vorn::aws
