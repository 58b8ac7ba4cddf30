#include "base/json_writer.h"

#include <algorithm>

#include "base/utf8.h"

namespace vorn {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Appends the escape of an ASCII byte, or returns false when it needs none.
bool appendASCIIEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\f':
      out += "\\f";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
  }
  if (c < 0x20 || c == '<' || c == '>' || c == '&') {
    out += "\\u00";
    out += hexDigits[c >> 4];
    out += hexDigits[c & 0xF];
    return true;
  }
  return false;
}

// Go's Indent layout: empty containers stay "[]" and "{}"; otherwise each
// element on its own line, one level deeper than the brackets.
template <typename Elements, typename WriteElement>
void writeContainer(std::string& out, int depth, std::string_view brackets,
                    const Elements& elements, WriteElement writeElement) {
  out += brackets[0];
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ',';
    newline(out, depth + 1);
    writeElement(elements[i]);
  }
  if (!elements.empty()) newline(out, depth);
  out += brackets[1];
}

}  // namespace

std::string jsonQuote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (!appendASCIIEscape(out, c)) out += static_cast<char>(c);
      ++pos;
      continue;
    }
    auto rune = utf8::decode(text, pos);
    if (rune.value == utf8::runeError && rune.width == 1) {
      out += "\\ufffd";
    } else if (rune.value == 0x2028 || rune.value == 0x2029) {
      out += rune.value == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out += text.substr(pos, rune.width);
    }
    pos += rune.width;
  }
  return out + '"';
}

JsonValue JsonValue::record() { return JsonValue(Kind::record); }

JsonValue JsonValue::object() { return JsonValue(Kind::object); }

JsonValue JsonValue::array() { return JsonValue(Kind::array); }

JsonValue JsonValue::array(const std::vector<std::string>& texts) {
  JsonValue result(Kind::array);
  for (const auto& text : texts) result.push(text);
  return result;
}

JsonValue JsonValue::raw(std::string json) {
  JsonValue result(Kind::raw);
  result.text_ = std::move(json);
  return result;
}

JsonValue& JsonValue::add(std::string key, JsonValue value) {
  if (kind_ == Kind::record) {
    members_.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  auto at =
      std::lower_bound(members_.begin(), members_.end(), key,
                       [](const auto& member, const std::string& k) { return member.first < k; });
  if (at != members_.end() && at->first == key) {
    at->second = std::move(value);
  } else {
    members_.emplace(at, std::move(key), std::move(value));
  }
  return *this;
}

JsonValue& JsonValue::addUnlessEmpty(std::string key, JsonValue value) {
  if (!value.isEmpty()) add(std::move(key), std::move(value));
  return *this;
}

JsonValue& JsonValue::insertAfter(const std::string& previous, std::string key, JsonValue value) {
  auto at = members_.begin();
  if (!previous.empty()) {
    at = std::find_if(members_.begin(), members_.end(),
                      [&](const auto& member) { return member.first == previous; });
    if (at != members_.end()) ++at;
  }
  members_.emplace(at, std::move(key), std::move(value));
  return *this;
}

JsonValue& JsonValue::push(JsonValue value) {
  items_.push_back(std::move(value));
  return *this;
}

bool JsonValue::isEmpty() const {
  switch (kind_) {
    case Kind::null:
      return true;
    case Kind::boolean:
      return !boolean_;
    case Kind::number:
      return number_ == 0;
    case Kind::text:
      return text_.empty();
    case Kind::array:
      return items_.empty();
    case Kind::object:
      return members_.empty();
    case Kind::record:
    case Kind::raw:
      return false;
  }
  return false;
}

void JsonValue::write(std::string& out, int depth) const {
  switch (kind_) {
    case Kind::null:
      out += "null";
      return;
    case Kind::boolean:
      out += boolean_ ? "true" : "false";
      return;
    case Kind::number:
      out += std::to_string(number_);
      return;
    case Kind::text:
      out += jsonQuote(text_);
      return;
    case Kind::raw:
      out += text_;
      return;
    case Kind::array:
      writeContainer(out, depth, "[]", items_,
                     [&](const JsonValue& item) { item.write(out, depth + 1); });
      return;
    case Kind::record:
    case Kind::object:
      writeContainer(out, depth, "{}", members_, [&](const auto& member) {
        out += jsonQuote(member.first);
        out += ": ";
        member.second.write(out, depth + 1);
      });
      return;
  }
}

std::string marshalIndent(const JsonValue& value) {
  std::string out;
  value.write(out, 0);
  return out;
}

}  // namespace vorn
