#include "ui/tk/pages.h"

#include <algorithm>
#include <utility>

namespace vorn::tk {

void Pages::addAndSwitchToPage(const std::string& name, WidgetPtr page) {
  auto it =
      std::find_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p.first == name; });
  if (it != pages_.end()) {
    it->second = std::move(page);
  } else {
    pages_.emplace_back(name, std::move(page));
  }
  current_ = name;
  focusRequested_ = true;
  if (Widget* shown = current()) shown->setRect(innerRect());
}

std::string Pages::currentPage() const { return current_; }

WidgetPtr Pages::page(const std::string& name) const {
  for (const auto& [n, p] : pages_) {
    if (n == name) return p;
  }
  return nullptr;
}

Widget* Pages::current() const { return page(current_).get(); }

Widget* Pages::focusTarget() {
  Widget* shown = current();
  return shown ? shown->focusTarget() : nullptr;
}

Widget* Pages::widgetAt(int x, int y) {
  if (!rect().contains(x, y)) return nullptr;
  Widget* shown = current();
  Widget* hit = shown ? shown->widgetAt(x, y) : nullptr;
  return hit ? hit : this;
}

bool Pages::shows(const Widget* w) const {
  Widget* shown = current();
  return w == this || (shown && shown->shows(w));
}

bool Pages::takeFocusRequest() {
  Widget* shown = current();
  bool inner = shown && shown->takeFocusRequest();
  return std::exchange(focusRequested_, false) || inner;
}

void Pages::drawContent(Canvas& canvas, const Rect& inner) {
  if (Widget* shown = current()) {
    shown->setRect(inner);
    shown->draw(canvas);
  }
}

}  // namespace vorn::tk
