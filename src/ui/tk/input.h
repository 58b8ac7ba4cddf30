// Decoded terminal input and the decoder of the terminal's bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn::tk {

struct Key {
  enum Code {
    Rune,
    Enter,
    Esc,
    Tab,
    Backtab,
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    Backspace,
    Delete,
    CtrlC,
    CtrlZ,
    Other
  };
  Code code = Other;
  char32_t rune = 0;  // for Rune
  friend bool operator==(const Key&, const Key&) = default;
};

struct Mouse {
  enum Action { LeftClick, WheelUp, WheelDown };
  Action action;
  int x, y;  // screen cells, 0-based
  friend bool operator==(const Mouse&, const Mouse&) = default;
};

using Event = std::variant<Key, Mouse>;

struct Decoded {
  std::vector<Event> events;
  std::size_t consumed = 0;  // bytes of the input that made those events
};

// Decodes terminal bytes: UTF-8 characters, control keys, CSI and SS3 key
// sequences and SGR (or X10) mouse reports. A sequence cut off at the end of
// `bytes` is left unconsumed, unless `flush` is set (no further byte came in
// time): then it is decoded as it stands, so a lone ESC is the Esc key.
Decoded decodeInput(std::string_view bytes, bool flush);

}  // namespace vorn::tk
