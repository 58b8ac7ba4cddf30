/*
 * Runs byte strings through decodeInput and compares both the events and the number of bytes
 * consumed. Complete sequences are decoded without flush, cut-off ones both with and without it,
 * and a last test plays the caller's part by carrying unread bytes over to a second call. Cases
 * are C strings, so a zero byte cannot appear in them.
 */
#include "ui/tk/input.h"

#include <gtest/gtest.h>

namespace vorn::tk {
namespace {

// Key equality compares the rune too, so expected special keys need it to be 0.
Key k(Key::Code code) { return Key{code, 0}; }
Key r(char32_t rune) { return Key{Key::Rune, rune}; }

TEST(DecodeInput, Sequences) {
  struct Case {
    const char* bytes;
    std::vector<Event> want;
  };
  const std::vector<Case> cases = {
      {"a\xc3\xa9\xe6\x97\xa5", {r(U'a'), r(U'\u00e9'), r(U'\u65e5')}},
      {"\r\n\t\x7f\x08\x03\x1a",
       {k(Key::Enter), k(Key::Enter), k(Key::Tab), k(Key::Backspace), k(Key::Backspace),
        k(Key::CtrlC), k(Key::CtrlZ)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {k(Key::Up), k(Key::Down), k(Key::Right), k(Key::Left)}},
      {"\x1bOA\x1bOH\x1bOF", {k(Key::Up), k(Key::Home), k(Key::End)}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {k(Key::Home), k(Key::End), k(Key::Home), k(Key::End), k(Key::Home), k(Key::End)}},
      {"\x1b[5~\x1b[6~\x1b[3~\x1b[Z",
       {k(Key::PageUp), k(Key::PageDown), k(Key::Delete), k(Key::Backtab)}},
      {"\x1b[1;5A", {k(Key::Up)}},  // modifiers are ignored
      {"\x1b[2~\x1b[15~", {k(Key::Other), k(Key::Other)}},
      // SGR mouse: a left press (release ignored), the wheel, other buttons ignored.
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {Mouse{Mouse::LeftClick, 9, 4}}},
      {"\x1b[<64;1;1M\x1b[<65;3;2M", {Mouse{Mouse::WheelUp, 0, 0}, Mouse{Mouse::WheelDown, 2, 1}}},
      {"\x1b[<2;1;1M\x1b[<32;1;1M", {}},
      // X10 mouse, for terminals without SGR reports.
      {"\x1b[M !!", {Mouse{Mouse::LeftClick, 0, 0}}},
      // Esc followed by another byte: two keys.
      {"\x1bq", {k(Key::Esc), r(U'q')}},
      {"\xff", {r(U'\uFFFD')}},
  };
  for (const Case& c : cases) {
    Decoded d = decodeInput(c.bytes, false);
    EXPECT_EQ(d.events, c.want) << c.bytes;
    // The ignored mouse release yields no event, so this check is what shows that its bytes were
    // used up.
    EXPECT_EQ(d.consumed, std::string_view(c.bytes).size()) << c.bytes;
  }
}

TEST(DecodeInput, CutOffSequencesWaitUnlessFlushed) {
  struct Case {
    const char* bytes;
    std::size_t consumed;  // without flush
    std::vector<Event> flushed;
  };
  // In the second case the x is decoded at once and the wait starts at index 1; flushing then
  // gives Esc and a literal bracket.
  const std::vector<Case> cases = {
      {"\x1b", 0, {k(Key::Esc)}},
      {"x\x1b[", 1, {r(U'x'), k(Key::Esc), r(U'[')}},
      {"\x1b[<0;1", 0, {k(Key::Esc), r(U'['), r(U'<'), r(U'0'), r(U';'), r(U'1')}},
      {"\xe6\x97", 0, {r(U'\uFFFD'), r(U'\uFFFD')}},
  };
  for (const Case& c : cases) {
    std::string_view bytes(c.bytes);
    EXPECT_EQ(decodeInput(bytes, false).consumed, c.consumed) << c.bytes;
    Decoded d = decodeInput(bytes, true);
    EXPECT_EQ(d.events, c.flushed) << c.bytes;
    EXPECT_EQ(d.consumed, bytes.size());
  }
}

TEST(DecodeInput, ASequenceSplitAcrossReadsDecodesOnceWhole) {
  std::string pending = "\x1b[";
  Decoded first = decodeInput(pending, false);
  EXPECT_TRUE(first.events.empty());
  // consumed is 0 here, so nothing is erased and the second call sees the whole of ESC [ B.
  pending.erase(0, first.consumed);
  pending += "B";
  EXPECT_EQ(decodeInput(pending, false).events, std::vector<Event>{k(Key::Down)});
}

}  // namespace
}  // namespace vorn::tk
