// The frame shared by every page, the progress page and the dialogs.
#include <fmt/format.h>

#include "cloud/remedy.h"
#include "launch/progress.h"
#include "settings.h"
#include "ui/banner.h"
#include "ui/literal.h"
#include "ui/tk/flex.h"
#include "ui/tk/modal.h"
#include "ui/ui.h"

namespace vorn {

WidgetPtr ui::header() const {
  auto view = std::make_shared<tk::TextView>();
  view->setDynamicColors(true).setWordWrap(true).setTextAlignLeft();
  view->setText(fmt::format("\n{}\n  {}   [darkgray]({})   {}[-]\n", logoLines(),
                            "launch and tear down proxy servers",
                            mouse ? "mouse enabled" : "keyboard only", settings::productURL));
  return view;
}

WidgetPtr ui::frame(WidgetPtr body, const std::string& hint) const {
  auto footer = std::make_shared<tk::TextView>();
  footer->setDynamicColors(true);
  footer->setText("[darkgray]" + hint);
  auto layout = std::make_shared<tk::Flex>(tk::Flex::Column);
  layout->addItem(header(), 9, 0, false);
  layout->addItem(std::move(body), 0, 1, true);
  layout->addItem(footer, 1, 0, false);
  return layout;
}

void ui::show(const std::string& name, WidgetPtr page) {
  pages->addAndSwitchToPage(name, std::move(page));
}

std::shared_ptr<tk::TextView> ui::busy(const std::string& title) {
  auto view = std::make_shared<tk::TextView>();
  view->setDynamicColors(true).setScrollable(true);
  view->setBorder(true);
  view->setTitle(" " + title + " ");
  view->scrollToEnd();
  // Runs on the writing thread; requestDraw never blocks, so the interface
  // thread never waits on itself.
  view->setChangedFunc([app = app.get()] { app->requestDraw(); });
  show("busy", frame(view, " working..."));
  return view;
}

void ui::errorModal(const Error& err, std::function<void()> back) {
  auto modal = std::make_shared<tk::Modal>();
  std::string text = "Something went wrong:\n\n" + literalText(err.message());
  if (auto remedy = RemedyFor(err)) text += "\n\n" + literalText(remedy->text());
  modal->setText(text);
  modal->addButtons({"OK"});
  modal->setDoneFunc([back = std::move(back)](int, const std::string&) { back(); });
  show("error", modal);
}

void ui::confirm(const std::string& text, const std::string& okLabel, std::function<void()> onOK,
                 Preselect preselect) {
  auto modal = std::make_shared<tk::Modal>();
  modal->setText(text);
  modal->addButtons({okLabel, "Cancel"});
  if (preselect == Preselect::cancel) modal->setFocusedButton(1);
  modal->setDoneFunc([this, okLabel, onOK = std::move(onOK)](int, const std::string& label) {
    if (label == okLabel) {
      onOK();
    } else {
      showMenu();
    }
  });
  show("confirm", modal);
}

void progressLine(tk::TextView& view, const std::string& message) {
  view.write("  " + message + "\n");
}

Progress progressTo(std::shared_ptr<tk::TextView> view) {
  return Progress([view = std::move(view)](const std::string& message) {
    progressLine(*view, literalText(message));
  });
}

}  // namespace vorn
