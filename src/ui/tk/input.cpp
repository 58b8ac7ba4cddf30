/*
 * Turns raw terminal bytes into key and mouse events. The loop at the bottom hands the unread rest
 * to next(), which looks at the first byte and goes on to an escape sequence, a control key or a
 * UTF-8 character. Each step reports how many bytes it used, and a length of zero ends the loop
 * with the tail unconsumed. Nothing is remembered between calls, so the caller has to keep that
 * tail and put it in front of the bytes that arrive next.
 */
#include "ui/tk/input.h"

#include <charconv>
#include <optional>
#include <string>

#include "base/utf8.h"

namespace vorn::tk {

namespace {

constexpr char esc = '\x1b';

struct Step {
  std::optional<Event> event;  // none: the bytes mean nothing to us
  std::size_t length = 0;      // 0: the sequence is cut off
};

Key key(Key::Code code) { return Key{code, 0}; }

std::optional<Event> controlByte(unsigned char c) {
  switch (c) {
    case 0x03:
      return key(Key::CtrlC);
    case 0x1a:
      return key(Key::CtrlZ);
    case '\r':
    case '\n':
      return key(Key::Enter);
    case '\t':
      return key(Key::Tab);
    case 0x7f:
    case 0x08:
      return key(Key::Backspace);
    default:
      // The raw byte goes along in the rune field, so 0x01 and 0x02 give unequal Other keys.
      return Key{Key::Other, c};
  }
}

// Serves both CSI and SS3 and never sees the parameters, which is why ESC [ 1 ; 5 A is a plain Up.
std::optional<Event> finalKey(char final) {
  switch (final) {
    case 'A':
      return key(Key::Up);
    case 'B':
      return key(Key::Down);
    case 'C':
      return key(Key::Right);
    case 'D':
      return key(Key::Left);
    case 'H':
      return key(Key::Home);
    case 'F':
      return key(Key::End);
    case 'Z':
      return key(Key::Backtab);
    default:
      return key(Key::Other);
  }
}

std::optional<Event> tildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return key(Key::Home);
    case 4:
    case 8:
      return key(Key::End);
    case 3:
      return key(Key::Delete);
    case 5:
      return key(Key::PageUp);
    case 6:
      return key(Key::PageDown);
    default:
      return key(Key::Other);
  }
}

// A mouse report's button code: a left press or a wheel step; other
// buttons, motion and releases mean nothing here.
std::optional<Event> mouseEvent(int button, int x, int y, bool press) {
  if (!press || x < 0 || y < 0 || (button & 32)) return std::nullopt;
  // Ctrl with wheel up arrives as 80, which is 64 + 16; clearing the modifier bits leaves 64.
  switch (button & ~(4 | 8 | 16)) {  // without Shift, Meta, Ctrl
    case 0:
      return Mouse{Mouse::LeftClick, x, y};
    case 64:
      return Mouse{Mouse::WheelUp, x, y};
    case 65:
      return Mouse{Mouse::WheelDown, x, y};
    default:
      return std::nullopt;
  }
}

// Splits at semicolons: "1;5" gives 1 and 5. An empty or unreadable field counts as 0, and the
// result has at least one element even for empty text, which csi() relies on when it takes element
// 0.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  std::size_t start = 0;
  while (start <= params.size()) {
    std::size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    int value = 0;
    std::from_chars(params.data() + start, params.data() + end, value);
    out.push_back(value);
    start = end + 1;
  }
  return out;
}

// ESC [ parameters intermediates final; `pos` is just after the "[".
Step csi(std::string_view in, std::size_t pos) {
  if (pos < in.size() && in[pos] == 'M') {  // X10 mouse: three raw bytes
    if (pos + 4 > in.size()) return {};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[pos + i]) - 32; };
    return {mouseEvent(byte(1), byte(2) - 1, byte(3) - 1, (byte(1) & 3) != 3), pos + 4};
  }
  std::size_t end = pos;
  while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x3f) ++end;  // parameters
  while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x2f) ++end;  // intermediates
  if (end >= in.size()) return {};
  char final = in[end];
  std::string_view params = in.substr(pos, end - pos);
  std::size_t length = end + 1;
  // The length stops short of the bad byte, so an ESC that interrupts a sequence still starts one
  // of its own.
  if (final < 0x40 || final > 0x7e) return {key(Key::Other), end};  // malformed: drop it
  if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
    std::vector<int> n = numbers(params.substr(1));
    if (n.size() != 3) return {std::nullopt, length};
    return {mouseEvent(n[0], n[1] - 1, n[2] - 1, final == 'M'), length};
  }
  if (final == '~') return {tildeKey(numbers(params)[0]), length};
  return {finalKey(final), length};
}

// One event from the start of `in`.
Step next(std::string_view in, bool flush) {
  auto c = static_cast<unsigned char>(in[0]);
  if (c == esc) {
    if (in.size() == 1) return flush ? Step{key(Key::Esc), 1} : Step{};
    if (in[1] == '[') {
      Step s = csi(in, 2);
      // Just the ESC is used up; the bytes after it are then read again as ordinary characters.
      if (s.length == 0 && flush) return {key(Key::Esc), 1};
      return s;
    }
    if (in[1] == 'O') {  // SS3
      if (in.size() == 2) return flush ? Step{key(Key::Esc), 1} : Step{};
      return {finalKey(in[2]), 3};
    }
    return {key(Key::Esc), 1};  // the next byte is a key of its own
  }
  if (c < 0x20 || c == 0x7f) return {controlByte(c), 1};
  if (c >= 0x80) {
    // Length promised by the lead byte, 3 for 0xE6. Stray continuation bytes and values from 0xF8
    // up get 1, so they never wait for more input.
    std::size_t need = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (in.size() < need && !flush) {
      bool stillValid = true;
      for (std::size_t i = 1; i < in.size(); ++i) stillValid &= (in[i] & 0xC0) == 0x80;
      if (stillValid) return {};
    }
  }
  utf8::Rune r = utf8::decode(in, 0);
  return {Key{Key::Rune, r.value}, r.width};
}

}  // namespace

Decoded decodeInput(std::string_view bytes, bool flush) {
  Decoded out;
  while (out.consumed < bytes.size()) {
    Step s = next(bytes.substr(out.consumed), flush);
    if (s.length == 0) break;
    if (s.event) out.events.push_back(*s.event);
    out.consumed += s.length;
  }
  return out;
}

}  // namespace vorn::tk
