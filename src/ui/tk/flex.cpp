/*
 * Splits its inner area among child widgets along one axis and passes queries on to them. Drawing
 * assigns each child its rectangle just before the child draws, so hit tests through widgetAt()
 * depend on the last draw. Focus, visibility and focus requests are answered by asking the
 * children in the order they were added.
 */
#include "ui/tk/flex.h"

#include <algorithm>

namespace vorn::tk {

Flex& Flex::addItem(WidgetPtr item, int fixedSize, int proportion, bool focus) {
  items_.push_back({std::move(item), fixedSize, proportion, focus});
  return *this;
}

Widget* Flex::focusTarget() {
  for (const Item& item : items_) {
    if (item.focus) {
      // A marked item without a focus target is passed over; the second loop then accepts the
      // first item that has one.
      if (Widget* target = item.widget->focusTarget()) return target;
    }
  }
  for (const Item& item : items_) {
    if (Widget* target = item.widget->focusTarget()) return target;
  }
  return nullptr;
}

Widget* Flex::widgetAt(int x, int y) {
  if (!rect().contains(x, y)) return nullptr;
  for (const Item& item : items_) {
    if (Widget* hit = item.widget->widgetAt(x, y)) return hit;
  }
  return this;
}

bool Flex::shows(const Widget* w) const {
  return w == this || std::any_of(items_.begin(), items_.end(),
                                  [w](const Item& i) { return i.widget->shows(w); });
}

bool Flex::takeFocusRequest() {
  bool any = false;
  // |= does not short-circuit, so every item is asked even after one has said yes.
  for (const Item& item : items_) any |= item.widget->takeFocusRequest();
  return any;
}

// Fixed items first take their size; the rest is shared by proportion, the
// rounding spread so that the shares add up exactly. Items that find no
// room left get none.
void Flex::drawContent(Canvas& canvas, const Rect& inner) {
  int total = direction_ == Row ? inner.width : inner.height;
  int fixedSum = 0, shares = 0;
  for (const Item& item : items_) {
    if (item.fixed > 0) {
      fixedSum += item.fixed;
    } else {
      shares += std::max(item.proportion, 0);
    }
  }
  int spare = std::max(total - fixedSum, 0);
  int pos = 0, sharesSoFar = 0, given = 0;
  for (const Item& item : items_) {
    int size;
    if (item.fixed > 0) {
      size = item.fixed;
    } else {
      sharesSoFar += std::max(item.proportion, 0);
      // Each size is the difference of two running totals: 10 spare cells over three equal shares
      // give totals 3, 6, 10 and so sizes 3, 3, 4.
      int upTo = shares > 0 ? spare * sharesSoFar / shares : 0;
      size = upTo - given;
      given = upTo;
    }
    // Two fixed items of 5 in 3 cells get 3 and 0.
    size = std::clamp(size, 0, std::max(total - pos, 0));
    Rect r = direction_ == Row ? Rect{inner.x + pos, inner.y, size, inner.height}
                               : Rect{inner.x, inner.y + pos, inner.width, size};
    pos += size;
    item.widget->setRect(r);
    item.widget->draw(canvas);
  }
}

}  // namespace vorn::tk
