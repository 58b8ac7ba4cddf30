// A small program over the widget layer for the terminal tests: a framed
// page with a list whose items stop, crash or throw, and a text view that a
// background thread writes into.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "base/error.h"
#include "ui/tk/application.h"
#include "ui/tk/flex.h"
#include "ui/tk/list.h"
#include "ui/tk/pages.h"
#include "ui/tk/text_view.h"

using namespace vorn::tk;

// Builds the widgets, hands the page tree to the application and stays in run() until it returns
// or throws. The list callbacks act on the application, the process or the log view, and the log's
// changed callback requests a redraw. The exit code tells the outcomes apart: 0 after a normal
// return, 1 for a vorn::Error, 3 for another standard exception.
int main(int argc, char** argv) {
  // Only the first argument is looked at, and argc is tested before argv[1] is read.
  bool mouse = argc > 1 && std::strcmp(argv[1], "--mouse") == 0;
  // Callbacks below hold app by reference; declared first, it is destroyed after the local widget
  // pointers.
  Application app;
  auto pages = std::make_shared<Pages>();
  auto log = std::make_shared<TextView>();
  log->setDynamicColors(true).setBorder(true);
  log->setTitle(" Log ");
  log->scrollToEnd();
  log->setChangedFunc([&] { app.requestDraw(); });
  // escape() keeps the bracketed address as literal text, since dynamic colors make [green] a tag.
  log->write("[green]ready[-] \xe6\x97\xa5\xe6\x9c\xac " + escape("[2001:db8::1]") + " [darkgray]dim[-]\n");

  auto list = std::make_shared<List>();
  list->setBorder(true);
  list->setTitle(" Actions ");
  list->addItem("Quit", "stop normally", U'q', [&] { app.stop(); });
  list->addItem("Segfault", "raise SIGSEGV", U's', [] { std::raise(SIGSEGV); });
  list->addItem("Abort", "call abort()", U'a', [] { std::abort(); });
  list->addItem("Throw", "throw from a callback", U'x', [] { throw std::runtime_error("boom"); });
  list->addItem("Write", "write from another thread", U'w', [&] {
    std::thread([log] {
      for (int i = 1; i <= 3; ++i) log->print("line {} from a job\n", i);
    }).detach();
  });
  list->setDoneFunc([&] { log->write("esc\n"); });

  auto frame = std::make_shared<Flex>(Flex::Row);
  frame->addItem(list, 0, 1, true).addItem(log, 0, 1, false);
  pages->addAndSwitchToPage("main", frame);
  app.setRoot(pages);
  app.enableMouse(mouse);
  try {
    app.run();
  } catch (const vorn::Error& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "exception: %s\n", e.what());
    return 3;
  }
  std::printf("stopped normally\n");
  return 0;
}
