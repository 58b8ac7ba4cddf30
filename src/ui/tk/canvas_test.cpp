#include "ui/tk/canvas.h"

#include <gtest/gtest.h>

#include "ui/tk/cell_width.h"

namespace vorn::tk {
namespace {

TEST(CellWidth, MeasuresCells) {
  struct Case {
    const char* text;
    int cells;
  };
  const Case cases[] = {
      {"abc", 3},
      {"h\xc3\xa9llo", 5},              // é is one cell
      {"\xe6\x97\xa5\xe6\x9c\xac", 4},  // 日本: two wide characters
      {"e\xcc\x81", 1},                 // e + combining acute
      {"\xf0\x9f\x9a\x80", 2},          // rocket emoji
      {"\xef\xbc\xa1", 2},              // full-width A
      {"\xe2\x94\x80", 1},              // box drawing line
  };
  for (const Case& c : cases) EXPECT_EQ(textWidth(c.text), c.cells) << c.text;
}

TEST(Canvas, ClipsAndNeverSplitsWideCharacters) {
  Canvas canvas(6, 2);
  // Inside a clip of 3 cells, the second wide character would cross the
  // edge: a space takes its place.
  {
    Canvas::Clip clip(canvas, {0, 0, 3, 1});
    EXPECT_EQ(canvas.print(0, 0, "\xe6\x97\xa5\xe6\x9c\xac", {}), 4);
    canvas.print(0, 1, "outside", {});
  }
  EXPECT_EQ(canvas.row(0), "\xe6\x97\xa5");
  EXPECT_EQ(canvas.at(2, 0).rune, U' ');
  EXPECT_EQ(canvas.row(1), "");
  // The right edge of the canvas acts the same.
  canvas.print(5, 1, "\xe6\x97\xa5", {});
  EXPECT_EQ(canvas.at(5, 1).rune, U' ');
}

TEST(Canvas, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  Canvas canvas(4, 1);
  canvas.print(0, 0, "\xe6\x97\xa5\xe6\x9c\xac", {});
  canvas.put(1, 0, U'x', {});  // second half of 日
  canvas.put(2, 0, U'y', {});  // first half of 本
  EXPECT_EQ(canvas.row(0), " xy");
  EXPECT_EQ(canvas.at(3, 0).rune, U' ');
}

TEST(Canvas, CombiningMarksJoinTheCharacterBefore) {
  Canvas canvas(6, 1);
  EXPECT_EQ(canvas.print(0, 0, "e\xcc\x81\xe6\x97\xa5\xcc\x81x", {}), 4);
  EXPECT_EQ(canvas.row(0), "e\xcc\x81\xe6\x97\xa5\xcc\x81x");
  EXPECT_EQ(canvas.at(3, 0).rune, U'x');
  canvas.put(0, 0, U'a', {});  // a new character drops the old mark
  EXPECT_EQ(canvas.row(0), "a\xe6\x97\xa5\xcc\x81x");
}

TEST(Canvas, ControlCharactersNeverReachTheScreen) {
  Canvas canvas(4, 1);
  canvas.print(0, 0, "a\x1b[", {});
  EXPECT_EQ(canvas.at(1, 0).rune, U'\uFFFD');
}

TEST(Canvas, DrawingOutsideIsIgnored) {
  Canvas canvas(2, 2);
  canvas.put(-1, 0, U'a', {});
  canvas.put(0, 5, U'a', {});
  canvas.fill({-5, -5, 100, 100}, U'#', {});
  canvas.setCursor(CursorPos{2, 0});
  EXPECT_EQ(canvas.text(), "##\n##\n");
  EXPECT_FALSE(canvas.cursor());
  Canvas empty(0, 0);
  empty.print(0, 0, "x", {});
  EXPECT_EQ(empty.text(), "");
}

}  // namespace
}  // namespace vorn::tk
