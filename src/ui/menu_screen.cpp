// The main menu, where every job starts and ends.
#include <fmt/format.h>

#include "base/terminal_text.h"
#include "ui/auth_form.h"
#include "ui/tk/list.h"
#include "ui/ui.h"

namespace vorn {

void ui::showMenu() {
  auto menu = std::make_shared<tk::List>();
  menu->addItem("Launch a server", "create a new proxy and print its credentials", U'u',
                [this] { showRegion(); });
  menu->addItem("List servers", "show the proxies this tool has started", U'l',
                [this] { showList(); });
  menu->addItem("Terminate a server", "shut one down and release its resources", U'd',
                [this] { showDown(); });
  menu->addItem("Change credentials", "connect as someone else", U'c', [this] { showAuth(); });
  menu->addItem("Quit", "", U'q', [this] { app->stop(); });
  menu->showSecondaryText(true);
  menu->setCurrentItem(0);
  menu->setBorder(true);
  // A profile's name comes from the user's files.
  menu->setTitle(
      fmt::format(" Main menu - {} - region {} ", terminalSafe(credentialLabel(auth)), region));
  show("menu", frame(menu, " Up/Down or click  |  Enter selects  |  q quits"));
}

}  // namespace vorn
