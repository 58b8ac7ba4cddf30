#include "base/quote.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"

namespace vorn {

namespace {

// Code points outside ASCII that Go does not count as printable: C1
// controls, format characters, separators other than the ASCII space,
// private use areas and non-characters. Unassigned code points are treated
// as printable, which is the only place this differs from Go's tables.
constexpr std::pair<char32_t, char32_t> nonPrintable[] = {
    {0x80, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
    {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
    {0x3000, 0x3000},   {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};

bool isPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  auto after = std::upper_bound(std::begin(nonPrintable), std::end(nonPrintable), r,
                                [](char32_t v, const auto& range) { return v < range.first; });
  return after == std::begin(nonPrintable) || r > std::prev(after)->second;
}

void appendEscaped(std::string& out, char32_t r, std::string_view raw) {
  if (r == '"' || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (isPrint(r)) {
    out += raw;
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (r < 0x20 || r == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
  }
}

}  // namespace

std::string goQuote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    auto rune = utf8::decode(text, pos);
    if (rune.value == utf8::runeError && rune.width == 1) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
    } else {
      appendEscaped(out, rune.value, text.substr(pos, rune.width));
    }
    pos += rune.width;
  }
  return out + "\"";
}

}  // namespace vorn
