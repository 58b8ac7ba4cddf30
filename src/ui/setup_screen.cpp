// What the set-up checks found wrong after connecting, shown before the menu.
#include <fmt/format.h>

#include "ui/literal.h"
#include "ui/tk/modal.h"
#include "ui/ui.h"

namespace vorn {

namespace {

std::string setupProblemsText(const std::vector<CheckResult>& checks) {
  std::string text = "The set-up check found problems:\n\n";
  for (const CheckResult& check : checks) {
    if (check.status != CheckStatus::failed) continue;
    text += fmt::format("[red]{}[-]: {}\nfix: {}\n\n", literalText(check.name),
                        literalText(check.summary), literalText(check.fix));
  }
  return text + "vorn doctor on the command line shows the whole checklist.";
}

}  // namespace

void ui::showSetupProblems(const std::vector<CheckResult>& checks) {
  auto modal = std::make_shared<tk::Modal>();
  modal->setText(setupProblemsText(checks));
  modal->addButtons({"Continue", "Back"});
  modal->setDoneFunc([this](int, const std::string& label) {
    if (label == "Continue") {
      showMenu();
    } else {
      showAuth();
    }
  });
  show("setup", modal);
}

}  // namespace vorn
