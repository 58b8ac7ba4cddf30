#include "base/terminal_text.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace vorn {

namespace {

bool isBidiControl(char32_t r) {
  return r == 0x061C || r == 0x200E || r == 0x200F || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2066 && r <= 0x2069);
}

void appendSafe(std::string& out, std::string_view text, std::size_t pos, utf8::Rune rune) {
  char32_t r = rune.value;
  if (r == utf8::runeError && rune.width == 1) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
  } else if (r == '\n') {
    out += "\\n";
  } else if (r == '\r') {
    out += "\\r";
  } else if (r == '\t') {
    out += "\\t";
  } else if (r < 0x20 || r == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if ((r >= 0x80 && r < 0xA0) || isBidiControl(r)) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    out.append(text.substr(pos, rune.width));
  }
}

}  // namespace

std::string terminalSafe(std::string_view text, std::size_t maxBytes) {
  constexpr std::string_view ellipsis = "...";
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune rune = utf8::decode(text, pos);
    std::size_t before = out.size();
    appendSafe(out, text, pos, rune);
    pos += rune.width;
    if (maxBytes > 0 && out.size() > maxBytes) {
      out.resize(before);
      return out + std::string(ellipsis);
    }
  }
  return out;
}

}  // namespace vorn
