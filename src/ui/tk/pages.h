// A stack of named pages of which one is shown, full size, at a time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/tk/widget.h"

namespace vorn::tk {

class Pages : public Widget {
 public:
  // Puts `page` under `name` (replacing a page of that name), sizes it to
  // this widget, hides every other page and gives it the focus (the
  // application moves the focus into the shown page).
  void addAndSwitchToPage(const std::string& name, WidgetPtr page);
  std::string currentPage() const;
  WidgetPtr page(const std::string& name) const;

  Widget* focusTarget() override;
  Widget* widgetAt(int x, int y) override;
  bool shows(const Widget* w) const override;
  bool takeFocusRequest() override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  Widget* current() const;

  std::vector<std::pair<std::string, WidgetPtr>> pages_;
  std::string current_;
  bool focusRequested_ = false;
};

}  // namespace vorn::tk
