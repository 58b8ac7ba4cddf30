// "WIDTH HEIGHT FRAMES [switch]": draws FRAMES full screens of a framed page
// whose text view holds 3,000 tagged progress lines while another thread
// keeps writing more, each after a key press that scrolls the view, and
// shows each on a real ncurses terminal (a pseudo-terminal of its own,
// drained by a thread). With "switch", every other frame shows a list page
// instead, so that every cell changes. bench/ui_render.sh times it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "ui/tk/curses_terminal.h"
#include "ui/tk/flex.h"
#include "ui/tk/list.h"
#include "ui/tk/pages.h"
#include "ui/tk/text_view.h"

using namespace vorn::tk;

namespace {

// Makes a pseudo-terminal of the given size our standard input and output;
// returns the master side.
int usePseudoTerminal(int width, int height) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return -1;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(width);
  ws.ws_row = static_cast<unsigned short>(height);
  ioctl(slave, TIOCSWINSZ, &ws);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  close(slave);
  return master;
}

std::shared_ptr<Widget> page(const std::shared_ptr<TextView>& progress) {
  auto header = std::make_shared<TextView>();
  header->setDynamicColors(true);
  for (int i = 0; i < 9; ++i) header->print(" [red]banner row {}[-]   [green]@@@[-]\n", i);
  auto footer = std::make_shared<TextView>();
  footer->setDynamicColors(true);
  footer->setText("[darkgray] working...");
  auto frame = std::make_shared<Flex>(Flex::Column);
  frame->addItem(header, 9, 0, false).addItem(progress, 0, 1, true).addItem(footer, 1, 0, false);
  auto pages = std::make_shared<Pages>();
  pages->addAndSwitchToPage("busy", frame);
  return pages;
}

// A menu-like page: a bordered list of tagged items with secondary texts.
std::shared_ptr<Widget> listPage() {
  auto list = std::make_shared<List>();
  list->setBorder(true);
  list->setTitle(" Choose a region ");
  for (int i = 0; i < 40; ++i) {
    list->addItem(fmt::format("region-{:02}      City {}, Country", i, i),
                  fmt::format("    {} km away  -  [yellow]needs enabling[white]", i * 97), 0,
                  nullptr);
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "switch") == 0)) {
    std::fprintf(stderr, "usage: bench_ui_render WIDTH HEIGHT FRAMES [switch]\n");
    return 2;
  }
  int width = std::atoi(argv[1]), height = std::atoi(argv[2]), frames = std::atoi(argv[3]);
  int master = usePseudoTerminal(width, height);
  if (master < 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  std::thread([master] {
    char buffer[65536];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  }).detach();
  setenv("TERM", "xterm-256color", 1);

  auto progress = std::make_shared<TextView>();
  progress->setDynamicColors(true).setBorder(true);
  progress->setTitle(" Launching in eu-central-1 ");
  progress->scrollToEnd();
  for (int i = 0; i < 3000; ++i) progress->print("  [yellow]step {}[-]: created sg-{:08x}\n", i, i);
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 0; writing; ++i) {
      progress->print("  [green]waiting[-] for i-{:08x} ({} s)\n", i, i);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::shared_ptr<Widget> busy = page(progress);
  std::shared_ptr<Widget> other = argc == 5 ? listPage() : busy;
  CursesTerminal terminal;
  terminal.open();
  for (int i = 0; i < frames; ++i) {
    // Each frame answers a key press that scrolls the view by a row, so
    // every row of it changes on the screen.
    progress->handleKey(Key{i % 2 ? Key::Down : Key::Up, 0});
    Canvas canvas(width, height);
    const std::shared_ptr<Widget>& root = i % 2 ? other : busy;
    root->setRect(canvas.bounds());
    root->draw(canvas);
    terminal.show(canvas);
  }
  terminal.close();
  writing = false;
  writer.join();
  return 0;
}
