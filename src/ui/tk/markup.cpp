/*
 * Parses colour tags into characters that carry their own colour, and escapes text so that it
 * comes through the parser unchanged. parseMarkup() scans for brackets and keeps the plain text
 * before them pending until a tag or an escaped literal is confirmed. escape() looks for the same
 * bracket pattern, so the two must change together; stripMarkup() is the parser with the colours
 * dropped.
 */
#include "ui/tk/markup.h"

#include "base/utf8.h"

namespace vorn::tk {

namespace {

// The characters that may stand between the brackets of a tag or of an
// escaped literal: [a-zA-Z0-9_,;: \-."#].
bool tagChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_,;: -.\"#").find(c) != std::string_view::npos;
}

// Length of the run of tag characters starting at `pos`.
std::size_t tagRun(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && tagChar(text[end])) ++end;
  return end - pos;
}

void appendText(StyledText& out, std::string_view text, Color color) {
  for (std::size_t i = 0; i < text.size();) {
    utf8::Rune r = utf8::decode(text, i);
    out.push_back({r.value, color});
    i += r.width;
  }
}

}  // namespace

StyledText parseMarkup(std::string_view text, Color base, Color& color) {
  StyledText out;
  out.reserve(text.size());
  std::size_t plainStart = 0;
  // Uses the colour in force at the time of the call, so it has to run before a tag changes the
  // colour.
  auto flushPlain = [&](std::size_t end) {
    appendText(out, text.substr(plainStart, end - plainStart), color);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '[') continue;
    std::size_t name = i + 1;
    std::size_t run = tagRun(text, name);
    if (run == 0) continue;
    std::size_t after = name + run;
    std::size_t opens = 0;
    while (after + opens < text.size() && text[after + opens] == '[') ++opens;
    if (after + opens >= text.size() || text[after + opens] != ']') continue;
    if (opens > 0) {
      // "[abc[]" prints "[abc]"; each further "[" before the "]" stays.
      flushPlain(i);
      // For "[red[]" this copies "[red", leaving out the last opening bracket; the closing one
      // follows.
      appendText(out, text.substr(i, after + opens - 1 - i), color);
      out.push_back({U']', color});
      // Left on the closing bracket; the loop's increment steps past it.
      i = after + opens;
      plainStart = i + 1;
      continue;
    }
    std::string_view tag = text.substr(name, run);
    std::optional<Color> named = tag == "-" ? std::optional(base) : colorNamed(tag);
    if (!named) continue;  // not a tag: printed as it stands
    flushPlain(i);
    color = *named;
    i = after;
    plainStart = i + 1;
  }
  flushPlain(text.size());
  return out;
}

StyledText parseMarkup(std::string_view text, Color base) {
  Color color = base;
  return parseMarkup(text, base, color);
}

std::string stripMarkup(std::string_view text) {
  std::string out;
  for (const StyledRune& r : parseMarkup(text)) utf8::append(out, r.rune);
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '[') continue;
    std::size_t run = tagRun(text, i + 1);
    if (run == 0) continue;
    std::size_t end = i + 1 + run;
    while (end < text.size() && text[end] == '[') ++end;
    if (end >= text.size() || text[end] != ']') continue;
    out.append(text.substr(copied, end - copied));
    // Replaces the closing bracket, turning "[red]" into "[red[]". Unknown names are escaped as
    // well, and text already escaped gains one more bracket, which parsing takes off again.
    out += "[]";
    copied = end + 1;
    i = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace vorn::tk
