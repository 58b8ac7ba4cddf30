// The application loop: one root widget drawn full screen, the focus, input
// dispatch, queued updates from other threads and redraw requests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ui/tk/markup.h"  // escape()
#include "ui/tk/terminal.h"
#include "ui/tk/wake_pipe.h"
#include "ui/tk/widget.h"

namespace vorn::tk {

class Application {
 public:
  Application();  // the real terminal (ncursesw)
  explicit Application(std::unique_ptr<Terminal> terminal);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void setRoot(WidgetPtr root);  // drawn full screen
  void enableMouse(bool on);
  // Interface thread only. The focus goes to w->focusTarget(); widgets must
  // be owned by a std::shared_ptr.
  void setFocus(WidgetPtr w);
  void setFocus(Widget* w);
  Widget* focused() const { return focused_.lock().get(); }

  // Takes over the terminal and runs until stop(); the calling thread
  // becomes the interface thread. Throws vorn::Error when the terminal
  // cannot be set up. The terminal is restored on every exit: stop, Ctrl-C,
  // end of input, an exception out of a callback (rethrown after restoring)
  // and a crash signal. Ctrl-Z suspends the program (Terminal::suspend).
  void run();
  void stop();  // any thread

  // Any thread: runs `f` on the interface thread, then redraws; the caller
  // waits until that is done. Once the application has stopped (or before
  // run), returns at once without running `f`. On the interface thread
  // itself, runs `f` directly (the redraw follows).
  void queueUpdateDraw(std::function<void()> f);
  void requestDraw();  // any thread, never blocks

  // Interface thread: handles one input event as if it came from the
  // terminal (tests inject input this way through queueUpdateDraw).
  void handleEvent(const Event& event);

 private:
  struct Update {
    std::function<void()> f;
    bool done = false;
  };
  void loop();
  void draw();
  void runUpdates();
  void finish();
  void checkFocus();
  void handleMouse(const Mouse& mouse);

  std::unique_ptr<Terminal> terminal_;
  WakePipe wake_;
  WidgetPtr root_;
  std::weak_ptr<Widget> focused_;
  bool mouse_ = false;

  std::mutex mutex_;  // guards state_, uiThread_ and updates_
  std::condition_variable updated_;
  enum class State { Idle, Running, Stopped } state_ = State::Idle;
  std::deque<std::shared_ptr<Update>> updates_;
  std::thread::id uiThread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> drawRequested_{false};
  bool dirty_ = true;
};

}  // namespace vorn::tk
