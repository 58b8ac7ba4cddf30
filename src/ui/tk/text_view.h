// A view of text with colour tags, wrapping and scrolling. Writes may come
// from any thread; everything else is for the interface thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ui/tk/markup.h"
#include "ui/tk/text_layout.h"
#include "ui/tk/widget.h"

namespace vorn::tk {

class TextView : public Widget {
 public:
  TextView& setDynamicColors(bool on);
  TextView& setWrap(bool on);      // line wrap (default on)
  TextView& setWordWrap(bool on);  // default off
  TextView& setScrollable(bool on);
  TextView& setTextColor(Color c);
  TextView& setTextAlignLeft() { return *this; }  // left is the only alignment

  // Any thread.
  void setText(std::string text);
  void write(std::string_view text);
  template <typename... A>
  void print(fmt::format_string<A...> f, A&&... a) {
    write(fmt::format(f, std::forward<A>(a)...));
  }
  std::string text() const;

  // Runs after each write/setText, on the writing thread, outside the view's
  // lock.
  void setChangedFunc(std::function<void()> f);
  // Enter, Esc, Tab, Backtab on the view.
  void setDoneFunc(std::function<void(Key::Code)> f) { done_ = std::move(f); }

  // Shows the end and keeps following it as text is added, until the user
  // scrolls up. scrollToBeginning() shows the start and stays there.
  void scrollToEnd();
  void scrollToBeginning();

  bool handleKey(const Key& key) override;
  bool handleMouse(const Mouse& mouse) override;
  // Only a view that handles done keys takes the focus when clicked; other
  // views (banners, status lines) leave it where it is.
  bool focusOnClick() const override { return static_cast<bool>(done_); }

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  void changed();
  void catchUp();
  StyledText read(std::string_view text, Color& color) const;
  void layOut(int width);
  Wrap wrapMode() const;
  void scrollBy(int rows);

  mutable std::mutex mutex_;  // guards text_, generation_ and changedFunc_
  std::string text_;
  unsigned generation_ = 0;
  std::function<void()> changedFunc_;

  // Interface thread: the text read so far, complete lines only.
  unsigned parsedGeneration_ = 0;
  std::size_t parsedBytes_ = 0;
  StyledText parsed_;
  Color parsedColor_ = Color::Default;
  // Interface thread: the rows of parsed_ at the last width.
  std::vector<StyledText> rows_;
  std::size_t laidOut_ = 0;  // characters of parsed_ in rows_
  int layoutWidth_ = -1;
  Wrap layoutWrap_ = Wrap::Line;
  int widest_ = 0;  // cells of the widest row

  bool dynamicColors_ = false;
  bool wrap_ = true;
  bool wordWrap_ = false;
  bool scrollable_ = true;
  Color textColor_ = Color::Default;
  bool followEnd_ = false;
  int row_ = 0;     // first row shown
  int column_ = 0;  // first column shown, with wrap off
  int pageHeight_ = 1;
  int maxRow_ = 0;
  int maxColumn_ = 0;
  std::function<void(Key::Code)> done_;
};

}  // namespace vorn::tk
