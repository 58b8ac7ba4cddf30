// The base of every widget. A widget is placed by its container (or the
// application) at each draw, draws into a Canvas within its rectangle, and
// takes keys when it has the focus. Widgets are owned by std::shared_ptr and
// used only on the interface thread (TextView's writes excepted).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/tk/canvas.h"
#include "ui/tk/input.h"

namespace vorn::tk {

class Widget : public std::enable_shared_from_this<Widget> {
 public:
  Widget() = default;
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  void setBorder(bool on) { border_ = on; }
  void setTitle(std::string title) { title_ = std::move(title); }  // centred in the top border
  void setMargins(int top, int bottom, int left, int right);       // inside the border

  void setRect(const Rect& rect) { rect_ = rect; }
  Rect rect() const { return rect_; }
  // The rectangle left for content inside the border and margins.
  Rect innerRect() const;

  // Draws the border, the title and then the content, clipped to rect().
  void draw(Canvas& canvas);
  // Drawn after the whole screen, over other widgets, for the focused widget
  // only (an open drop-down list).
  virtual void drawOverlay(Canvas&) {}

  // Input for the focused widget; true when it was used.
  virtual bool handleKey(const Key&) { return false; }
  // Where the application sends a key the focused widget did not use, so a
  // page can give keys to a widget that never has the focus.
  void setUnusedKeyFunc(std::function<bool(const Key&)> f) { unusedKey_ = std::move(f); }
  // handleKey, then the unused-key function; true when either used the key.
  bool takeKey(const Key& key);
  // A mouse event at a point inside rect() (or inside the overlay).
  virtual bool handleMouse(const Mouse&) { return false; }

  // The widget that takes the focus when this one is given it (a container
  // passes it on to a child); null when it cannot take the focus.
  virtual Widget* focusTarget() { return this; }
  // Whether a click on the widget gives it the focus.
  virtual bool focusOnClick() const { return true; }
  // The deepest visible widget at a screen cell, or null.
  virtual Widget* widgetAt(int x, int y);
  // Whether `w` is this widget or shown inside it.
  virtual bool shows(const Widget* w) const { return w == this; }
  // True once after a container switched what it shows (a new page), so
  // that the application moves the focus into it.
  virtual bool takeFocusRequest() { return false; }
  // Whether the focused widget's overlay covers a cell.
  virtual bool overlayAt(int, int) const { return false; }

  bool hasFocus() const { return focused_; }
  virtual void setFocused(bool on) { focused_ = on; }

 protected:
  virtual void drawContent(Canvas& canvas, const Rect& inner) = 0;

 private:
  void drawBorder(Canvas& canvas) const;

  Rect rect_;
  bool border_ = false;
  std::string title_;
  int marginTop_ = 0, marginBottom_ = 0, marginLeft_ = 0, marginRight_ = 0;
  bool focused_ = false;
  std::function<bool(const Key&)> unusedKey_;
};

using WidgetPtr = std::shared_ptr<Widget>;

// A box line around `box` with `title` centred in its top edge; in the
// focus colours when `focused`. Nothing when smaller than 2 x 2.
void drawBox(Canvas& canvas, const Rect& box, const std::string& title, bool focused);

}  // namespace vorn::tk
