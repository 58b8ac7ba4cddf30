#include "ui/tk/application.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "ui/tk/button.h"
#include "ui/tk/fake_terminal.h"
#include "ui/tk/flex.h"
#include "ui/tk/form.h"
#include "ui/tk/list.h"
#include "ui/tk/modal.h"
#include "ui/tk/pages.h"
#include "ui/tk/table.h"
#include "ui/tk/test_render.h"
#include "ui/tk/text_view.h"

namespace vorn::tk {
namespace {

bool contains(const std::string& screen, std::string_view text) {
  return screen.find(text) != std::string::npos;
}

// An application on a fake 40 x 10 terminal, run on a thread of its own.
struct Running {
  FakeTerminal* terminal;
  Application app;
  std::shared_ptr<Pages> pages = std::make_shared<Pages>();
  std::future<void> done;

  Running() : Running(std::make_unique<FakeTerminal>(40, 10)) {}
  explicit Running(std::unique_ptr<FakeTerminal> t) : terminal(t.get()), app(std::move(t)) {
    app.setRoot(pages);
  }
  ~Running() {
    app.stop();
    if (done.valid()) done.wait();
  }
  void start() {
    done = std::async(std::launch::async, [this] { app.run(); });
    EXPECT_TRUE(terminal->waitForScreen([](const std::string& s) { return !s.empty(); }));
  }
  // Input as from the terminal, handled before this returns.
  void send(Event e) {
    app.queueUpdateDraw([&] { app.handleEvent(e); });
  }
  std::string screen() { return terminal->screen(); }
};

TEST(Application, QueuedUpdatesRunOnTheInterfaceThreadAndRedrawBeforeReturning) {
  Running r;
  auto view = std::make_shared<TextView>();
  r.pages->addAndSwitchToPage("main", view);
  std::thread::id uiThread;
  r.app.queueUpdateDraw([] { FAIL() << "ran before run()"; });
  r.start();
  r.app.queueUpdateDraw([&] {
    uiThread = std::this_thread::get_id();
    view->setText("from a job");
    r.app.queueUpdateDraw([&] { view->write(", nested"); });  // runs at once
  });
  EXPECT_NE(uiThread, std::this_thread::get_id());
  EXPECT_TRUE(contains(r.screen(), "from a job, nested"));
}

TEST(Application, CtrlCStopsAndLaterUpdatesReturnWithoutRunning) {
  Running r;
  r.pages->addAndSwitchToPage("main", std::make_shared<TextView>());
  r.start();
  r.terminal->push(Key{Key::CtrlC, 0});
  ASSERT_EQ(r.done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  r.done.get();
  EXPECT_FALSE(r.terminal->isOpen());
  bool ran = false;
  r.app.queueUpdateDraw([&] { ran = true; });
  EXPECT_FALSE(ran);
}

TEST(Application, CtrlZSuspendsAndKeepsRunning) {
  Running r;
  r.pages->addAndSwitchToPage("main", std::make_shared<TextView>());
  r.start();
  r.send(Key{Key::CtrlZ, 0});
  EXPECT_EQ(r.terminal->suspendCount(), 1);
  EXPECT_TRUE(r.terminal->isOpen());
  EXPECT_NE(r.done.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
}

TEST(Application, StopReleasesJobsWaitingOnQueuedUpdates) {
  Running r;
  r.start();
  std::atomic<bool> blocking{true};
  // The first update holds the interface thread while a second job queues.
  std::thread first([&] {
    r.app.queueUpdateDraw([&] {
      while (blocking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      r.app.stop();
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread second([&] { r.app.queueUpdateDraw([] {}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  blocking = false;
  first.join();
  second.join();  // would hang if the stop forgot a waiter
  r.done.get();
}

TEST(Application, EndOfInputStops) {
  Running r;
  r.start();
  r.terminal->endInput();
  EXPECT_EQ(r.done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(Application, AnExceptionFromACallbackRestoresTheTerminalAndPropagates) {
  Running r;
  auto button = std::make_shared<Button>("Boom", [] { throw std::runtime_error("boom"); });
  r.pages->addAndSwitchToPage("main", button);
  r.start();
  r.terminal->push(Key{Key::Enter, 0});
  ASSERT_EQ(r.done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_THROW(r.done.get(), std::runtime_error);
  EXPECT_FALSE(r.terminal->isOpen());
}

TEST(Application, PagesTakeTheFocusAndKeysGoToTheFocusedWidget) {
  Running r;
  std::vector<std::string> ran;
  auto list = std::make_shared<List>();
  list->addItem("First", "", U'f', [&] { ran.push_back("first"); });
  list->addItem("Second", "", U's', [&] {
    auto modal = std::make_shared<Modal>();
    modal->setText("Sure?").addButtons({"Yes", "No"});
    modal->setDoneFunc([&](int, const std::string& label) { ran.push_back(label); });
    r.pages->addAndSwitchToPage("confirm", modal);
  });
  auto frame = std::make_shared<Flex>(Flex::Column);
  frame->addItem(std::make_shared<TextView>(), 1, 0, false).addItem(list, 0, 1, true);
  r.pages->addAndSwitchToPage("menu", frame);
  r.start();
  r.send(Key{Key::Rune, U'f'});
  r.send(Key{Key::Down, 0});
  r.send(Key{Key::Enter, 0});  // shows the modal, which takes the focus
  EXPECT_EQ(r.pages->currentPage(), "confirm");
  EXPECT_TRUE(contains(r.screen(), "Sure?"));
  r.send(Key{Key::Right, 0});
  r.send(Key{Key::Enter, 0});
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "No"}));
}

TEST(Application, AKeyTheFocusedWidgetDoesNotUseGoesToItsUnusedKeyFunc) {
  Running r;
  std::vector<std::string> ran;
  auto list = std::make_shared<List>();
  list->addItem("First", "", U'f', [&] { ran.push_back("first"); });
  list->setUnusedKeyFunc([&](const Key& key) {
    ran.push_back(key.code == Key::Rune ? "unused " + std::string(1, char(key.rune)) : "unused");
    return true;
  });
  r.pages->addAndSwitchToPage("menu", list);
  r.start();
  r.send(Key{Key::Rune, U'f'});
  r.send(Key{Key::Rune, U'z'});
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "unused z"}));
}

TEST(Application, SetFocusMovesTheFocusAnywhere) {
  Running r;
  int pressed = 0;
  auto view = std::make_shared<TextView>();
  auto button = std::make_shared<Button>("Back", [&] { ++pressed; });
  view->setDoneFunc([&](Key::Code c) {
    if (c == Key::Tab) r.app.setFocus(button);
  });
  auto frame = std::make_shared<Flex>(Flex::Column);
  frame->addItem(view, 0, 1, true).addItem(button, 1, 0, false);
  r.pages->addAndSwitchToPage("result", frame);
  r.start();
  r.send(Key{Key::Enter, 0});  // on the view: no button press
  r.send(Key{Key::Tab, 0});
  r.send(Key{Key::Enter, 0});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(r.app.focused(), button.get());
}

TEST(Application, ClicksFocusAndActWhenTheMouseIsOn) {
  Running r;
  std::vector<std::string> ran;
  auto list = std::make_shared<List>();
  list->showSecondaryText(false);
  for (std::string name : {"alpha", "beta", "gamma"}) {
    list->addItem(name, "", 0, [&ran, name] { ran.push_back(name); });
  }
  auto form = std::make_shared<Form>();
  form->addButton("Go", [&] { ran.push_back("go"); });
  auto status = std::make_shared<TextView>();
  auto row = std::make_shared<Flex>(Flex::Row);
  row->addItem(list, 0, 1, true).addItem(form, 0, 1, false).addItem(status, 4, 0, false);
  r.pages->addAndSwitchToPage("main", row);
  r.start();
  r.send(Mouse{Mouse::LeftClick, 1, 2});  // mouse off: ignored
  EXPECT_TRUE(ran.empty());
  r.app.queueUpdateDraw([&] { r.app.enableMouse(true); });
  EXPECT_TRUE(r.terminal->mouseOn());
  r.send(Mouse{Mouse::LeftClick, 1, 2});
  r.send(Mouse{Mouse::LeftClick, 21, 0});
  EXPECT_EQ(ran, (std::vector<std::string>{"gamma", "go"}));
  EXPECT_EQ(r.app.focused(), form.get());
  r.send(Mouse{Mouse::LeftClick, 37, 0});  // a status line does not take the focus
  EXPECT_EQ(r.app.focused(), form.get());
}

TEST(Application, ResizeRedrawsAtTheNewSize) {
  Running r;
  auto modal = std::make_shared<Modal>();
  modal->setText("centred").addButtons({"OK"});
  r.pages->addAndSwitchToPage("main", modal);
  r.start();
  r.terminal->resize(20, 6);
  EXPECT_TRUE(r.terminal->waitForScreen([](const std::string& s) {
    return std::count(s.begin(), s.end(), '\n') == 6 && contains(s, "centred");
  }));
}

TEST(Application, RequestDrawNeverBlocksAndCoalesces) {
  Running r;
  auto view = std::make_shared<TextView>();
  view->setChangedFunc([&] { r.app.requestDraw(); });
  r.pages->addAndSwitchToPage("busy", view);
  r.app.requestDraw();  // before run: nothing to wake, must not block
  r.start();
  int before = r.terminal->shownCount();
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) view->print("  line {}\n", i);
  });
  writer.join();
  r.app.queueUpdateDraw([&] { view->write("  from the interface thread\n"); });
  EXPECT_TRUE(
      r.terminal->waitForScreen([](const std::string& s) { return contains(s, "line 0"); }));
  EXPECT_LT(r.terminal->shownCount() - before, 2000);
}

// Every widget at every small size: nothing may crash or draw outside.
TEST(Application, WidgetsSurviveTinyScreens) {
  auto form = std::make_shared<Form>();
  form->addDropDown("Pick ", {"a", "b"}, 0, nullptr).addInputField("Name ", 64, nullptr);
  form->addPasswordField("Secret ", 64, nullptr).addButton("OK", nullptr);
  form->handleKey(Key{Key::Enter, 0});  // the drop-down list is open
  auto table = std::make_shared<Table>();
  table->setCell(0, 0, {"HEAD", Color::Teal, 1, false});
  table->setCell(1, 0, {"\xe6\x97\xa5\xe6\x9c\xac", Color::Default, 1});
  auto list = std::make_shared<List>();
  list->addItem("item", "second", U'i', nullptr);
  auto modal = std::make_shared<Modal>();
  modal->setText("text\nmore").addButtons({"One", "Two"});
  auto view = std::make_shared<TextView>();
  view->setText("\xe6\x97\xa5\xe6\x9c\xac wide and long text\n");
  auto button = std::make_shared<Button>("Button", nullptr);
  std::vector<WidgetPtr> widgets{form, table, list, modal, view, button};
  for (const WidgetPtr& w : widgets) {
    w->setBorder(true);
    w->setTitle(" a title ");
    w->setMargins(1, 1, 1, 1);
    for (int width = 0; width <= 12; ++width) {
      for (int height = 0; height <= 6; ++height) render(*w, width, height);
    }
  }
}

}  // namespace
}  // namespace vorn::tk
