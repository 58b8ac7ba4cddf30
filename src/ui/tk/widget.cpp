#include "ui/tk/widget.h"

#include <algorithm>

#include "ui/tk/cell_width.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

Widget::~Widget() = default;

void Widget::setMargins(int top, int bottom, int left, int right) {
  marginTop_ = top, marginBottom_ = bottom, marginLeft_ = left, marginRight_ = right;
}

Rect Widget::innerRect() const {
  int frame = border_ ? 1 : 0;
  int left = frame + marginLeft_, top = frame + marginTop_;
  int right = frame + marginRight_, bottom = frame + marginBottom_;
  return {rect_.x + left, rect_.y + top, std::max(rect_.width - left - right, 0),
          std::max(rect_.height - top - bottom, 0)};
}

void Widget::draw(Canvas& canvas) {
  Canvas::Clip clip(canvas, rect_);
  if (border_) drawBorder(canvas);
  Rect inner = innerRect();
  Canvas::Clip innerClip(canvas, inner);
  drawContent(canvas, inner);
}

bool Widget::takeKey(const Key& key) {
  if (handleKey(key)) return true;
  return unusedKey_ && unusedKey_(key);
}

Widget* Widget::widgetAt(int x, int y) { return rect_.contains(x, y) ? this : nullptr; }

void Widget::drawBorder(Canvas& canvas) const { drawBox(canvas, rect_, title_, focused_); }

void drawBox(Canvas& canvas, const Rect& box, const std::string& title, bool focused) {
  if (box.width < 2 || box.height < 2) return;
  Style style = focused ? theme::borderFocused : theme::border;
  int right = box.x + box.width - 1, bottom = box.y + box.height - 1;
  for (int x = box.x + 1; x < right; ++x) {
    canvas.put(x, box.y, U'─', style);
    canvas.put(x, bottom, U'─', style);
  }
  for (int y = box.y + 1; y < bottom; ++y) {
    canvas.put(box.x, y, U'│', style);
    canvas.put(right, y, U'│', style);
  }
  canvas.put(box.x, box.y, U'┌', style);
  canvas.put(right, box.y, U'┐', style);
  canvas.put(box.x, bottom, U'└', style);
  canvas.put(right, bottom, U'┘', style);
  if (title.empty()) return;
  int room = box.width - 2;
  int width = std::min(textWidth(title), room);
  Canvas::Clip clip(canvas, {box.x + 1, box.y, room, 1});
  canvas.print(box.x + 1 + (room - width) / 2, box.y, title,
               focused ? theme::titleFocused : theme::title, room);
}

}  // namespace vorn::tk
