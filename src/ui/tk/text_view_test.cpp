#include "ui/tk/text_view.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ui/tk/test_render.h"

namespace vorn::tk {
namespace {

TEST(TextView, ColourTagsOnlyWhenDynamicColoursAreOn) {
  TextView view;
  view.setText("[red]hot[-] cold\n");
  EXPECT_EQ(render(view, 20, 1), "[red]hot[-] cold\n");
  view.setDynamicColors(true).setTextColor(Color::Gray);
  Canvas canvas = renderCanvas(view, 20, 1);
  EXPECT_EQ(canvas.row(0), "hot cold");
  EXPECT_EQ(canvas.at(0, 0).style.fg, Color::Red);
  EXPECT_EQ(canvas.at(4, 0).style.fg, Color::Gray);
}

TEST(TextView, EscapedBracketsShowLiterallyInTheSurroundingColour) {
  TextView view;
  view.setDynamicColors(true);
  view.setText("[green]addr " + escape("[2001:db8::1]:443 [red]") + " end");
  Canvas canvas = renderCanvas(view, 40, 1);
  EXPECT_EQ(canvas.row(0), "addr [2001:db8::1]:443 [red] end");
  EXPECT_EQ(canvas.at(5, 0).style.fg, Color::Green);
  EXPECT_EQ(canvas.at(31, 0).style.fg, Color::Green);
}

TEST(TextView, WrapsOrScrollsSideways) {
  TextView view;
  view.setText("one two three four");
  EXPECT_EQ(render(view, 8, 3), "one two\nthree fo\nur\n");
  view.setWordWrap(true);
  EXPECT_EQ(render(view, 8, 3), "one two\nthree\nfour\n");
  view.setWrap(false);
  EXPECT_EQ(render(view, 8, 2), "one two\n\n");
  for (int i = 0; i < 4; ++i) view.handleKey(key(Key::Right));
  EXPECT_EQ(render(view, 8, 1), "two thre\n");
  for (int i = 0; i < 50; ++i) view.handleKey(key(Key::Right));  // stops at the end
  EXPECT_EQ(render(view, 8, 1), "ree four\n");
}

TEST(TextView, ScrollsWithKeysAndWheelAndFollowsTheEndWhenAsked) {
  TextView view;
  for (int i = 1; i <= 10; ++i) view.print("line {}\n", i);
  EXPECT_EQ(render(view, 10, 3), "line 1\nline 2\nline 3\n");
  view.handleKey(key(Key::Down));
  EXPECT_EQ(render(view, 10, 3), "line 2\nline 3\nline 4\n");
  view.handleKey(key(Key::End));
  EXPECT_EQ(render(view, 10, 3), "line 8\nline 9\nline 10\n");
  view.handleKey(key(Key::PageUp));
  EXPECT_EQ(render(view, 10, 3), "line 5\nline 6\nline 7\n");
  view.handleMouse(Mouse{Mouse::WheelUp, 0, 0});
  EXPECT_EQ(render(view, 10, 3), "line 2\nline 3\nline 4\n");
  view.handleKey(key(Key::Home));
  EXPECT_EQ(render(view, 10, 3), "line 1\nline 2\nline 3\n");

  view.scrollToEnd();
  view.write("line 11\n");
  EXPECT_EQ(render(view, 10, 3), "line 9\nline 10\nline 11\n");
  view.handleKey(key(Key::Up));  // scrolling up stops the following
  view.write("line 12\n");
  EXPECT_EQ(render(view, 10, 3), "line 8\nline 9\nline 10\n");

  view.setScrollable(false);
  EXPECT_FALSE(view.handleKey(key(Key::Down)));
}

TEST(TextView, DoneKeysReachTheCallback) {
  TextView view;
  std::vector<Key::Code> seen;
  view.setDoneFunc([&](Key::Code c) { seen.push_back(c); });
  for (Key::Code c : {Key::Enter, Key::Esc, Key::Tab, Key::Backtab}) view.handleKey(key(c));
  EXPECT_EQ(seen, (std::vector<Key::Code>{Key::Enter, Key::Esc, Key::Tab, Key::Backtab}));
}

TEST(TextView, TextSetAnewIsReadAnew) {
  TextView view;
  view.setDynamicColors(true);
  view.setText("[red]first\n");
  render(view, 10, 1);
  view.setText("second\n");
  Canvas canvas = renderCanvas(view, 10, 1);
  EXPECT_EQ(canvas.row(0), "second");
  EXPECT_EQ(canvas.at(0, 0).style.fg, Color::Default);
}

// Writers on other threads while the interface thread draws; the changed
// callback runs outside the view's lock, so it may read the view.
TEST(TextView, WritesFromOtherThreadsWhileDrawing) {
  TextView view;
  view.setDynamicColors(true);
  std::atomic<int> changes{0};
  view.setChangedFunc([&] {
    view.text();
    ++changes;
  });
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 300; ++i) view.print("  [green]writer {} line {}[-]\n", w, i);
    });
  }
  std::thread drawer([&] {
    while (!done) render(view, 30, 5);
  });
  for (auto& t : writers) t.join();
  done = true;
  drawer.join();
  EXPECT_EQ(changes, 600);
  view.scrollToEnd();
  Canvas canvas = renderCanvas(view, 30, 601);
  for (int y = 0; y < 600; ++y) EXPECT_EQ(canvas.row(y).rfind("  writer ", 0), 0u) << y;
  EXPECT_EQ(canvas.row(600), "");
}

}  // namespace
}  // namespace vorn::tk
