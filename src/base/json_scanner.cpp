#include "base/json_scanner.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace vorn {

namespace {

// Go's quoteChar: the byte as a one-character quoted literal, e.g. 'x'.
std::string quoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string rune;
  utf8::append(rune, static_cast<unsigned char>(c));
  std::string quoted = goQuote(rune);
  quoted.front() = quoted.back() = '\'';
  return quoted;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Deep enough for any real document, shallow enough to fail before memory does.
constexpr std::size_t maxDepth = 10000;

}  // namespace

void JsonScanner::skipSpace() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                 text_[pos_] == '\r')) {
    ++pos_;
  }
}

char JsonScanner::current() const {
  if (pos_ >= text_.size()) throw Error("unexpected end of JSON input");
  return text_[pos_];
}

void JsonScanner::fail(std::string_view context) const {
  throw errorf("invalid character {} {}", quoteChar(current()), context);
}

void JsonScanner::expect(char c, std::string_view context) {
  skipSpace();
  if (current() != c) fail(context);
  ++pos_;
}

JsonScanner::Kind JsonScanner::peek() {
  skipSpace();
  switch (current()) {
    case '{':
      return Kind::object;
    case '[':
      return Kind::array;
    case '"':
      return Kind::string;
    case 't':
    case 'f':
      return Kind::boolean;
    case 'n':
      return Kind::null;
    default:
      if (current() == '-' || isDigit(current())) return Kind::number;
      fail("looking for beginning of value");
  }
}

void JsonScanner::readLiteral(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i, ++pos_) {
    if (current() != word[i]) {
      fail(i == 0 ? std::string("looking for beginning of value")
                  : fmt::format("in literal {} (expecting {})", word, quoteChar(word[i])));
    }
  }
}

bool JsonScanner::readBoolean() {
  skipSpace();
  bool value = current() == 't';
  readLiteral(value ? "true" : "false");
  return value;
}

std::string_view JsonScanner::readNumber() {
  skipSpace();
  std::size_t start = pos_;
  skipNumber();
  return text_.substr(start, pos_ - start);
}

void JsonScanner::readNull() {
  skipSpace();
  readLiteral("null");
}

void JsonScanner::skipNumber() {
  if (current() == '-') ++pos_;
  if (!isDigit(current())) fail("in numeric literal");
  if (text_[pos_++] != '0') {
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (!isDigit(current())) fail("after decimal point in numeric literal");
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (current() == '+' || current() == '-') ++pos_;
    if (!isDigit(current())) fail("in exponent of numeric literal");
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  }
}

unsigned JsonScanner::readHex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i, ++pos_) {
    int digit = hexValue(current());
    if (digit < 0) fail("in \\u hexadecimal character escape");
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

void JsonScanner::appendEscape(std::string& out) {
  char c = current();
  ++pos_;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out += c;
      return;
    case 'b':
      out += '\b';
      return;
    case 'f':
      out += '\f';
      return;
    case 'n':
      out += '\n';
      return;
    case 'r':
      out += '\r';
      return;
    case 't':
      out += '\t';
      return;
    case 'u':
      break;
    default:
      --pos_;
      fail("in string escape code");
  }
  char32_t rune = readHex4();
  if (rune >= 0xD800 && rune < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
    std::size_t before = pos_;
    pos_ += 2;
    char32_t low = readHex4();
    if (low >= 0xDC00 && low < 0xE000) {
      utf8::append(out, 0x10000 + ((rune - 0xD800) << 10) + (low - 0xDC00));
      return;
    }
    pos_ = before;  // not a pair: the second escape stands on its own
  }
  utf8::append(out, rune >= 0xD800 && rune < 0xE000 ? utf8::runeError : rune);
}

std::string JsonScanner::readString() {
  expect('"', "looking for beginning of value");
  std::string out;
  for (;;) {
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++pos_;
    }
    out.append(text_.substr(start, pos_ - start));
    auto c = static_cast<unsigned char>(current());
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c == '\\') {
      ++pos_;
      appendEscape(out);
    } else if (c < 0x20) {
      fail("in string literal");
    } else {
      auto rune = utf8::decode(text_, pos_);
      if (rune.value == utf8::runeError && rune.width == 1) {
        utf8::append(out, utf8::runeError);
      } else {
        out.append(text_.substr(pos_, rune.width));
      }
      pos_ += rune.width;
    }
  }
}

void JsonScanner::beginObject() {
  expect('{', "looking for beginning of value");
  firstMember_ = true;
}

bool JsonScanner::nextMember(std::string& key) {
  skipSpace();
  bool first = std::exchange(firstMember_, false);
  if (current() == '}') {
    ++pos_;
    return false;
  }
  if (!first) {
    expect(',', "after object key:value pair");
    skipSpace();
  }
  if (current() != '"') fail("looking for beginning of object key string");
  key = readString();
  expect(':', "after object key");
  return true;
}

void JsonScanner::skipValue() {
  switch (peek()) {
    case Kind::object:
    case Kind::array:
      skipContainer();
      return;
    case Kind::string:
      readString();
      return;
    case Kind::number:
      skipNumber();
      return;
    case Kind::boolean:
      readBoolean();
      return;
    case Kind::null:
      readNull();
      return;
  }
}

// Iterative, so that a deeply nested document cannot exhaust the stack.
void JsonScanner::skipContainer() {
  std::vector<char> closers;
  std::string key;
  bool opening = true;  // a container starts at the current character
  for (;;) {
    if (opening) {
      if (closers.size() == maxDepth) throw Error("exceeded max depth");
      closers.push_back(current() == '{' ? '}' : ']');
      ++pos_;
    }
    bool first = std::exchange(opening, false);
    skipSpace();
    if (current() == closers.back()) {
      ++pos_;
      closers.pop_back();
      if (closers.empty()) return;
      continue;
    }
    if (closers.back() == '}') {
      firstMember_ = first;
      nextMember(key);
    } else if (!first) {
      expect(',', "after array element");
    }
    Kind kind = peek();
    if (kind == Kind::object || kind == Kind::array) {
      opening = true;
    } else {
      skipValue();
    }
  }
}

std::string_view JsonScanner::readRaw() {
  skipSpace();
  std::size_t start = pos_;
  skipValue();
  return text_.substr(start, pos_ - start);
}

void JsonScanner::finish() {
  skipSpace();
  if (pos_ < text_.size()) fail("after top-level value");
}

}  // namespace vorn
