// A terminal for tests: a fixed-size screen that keeps the last shown
// canvas, and input that tests push from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "ui/tk/terminal.h"
#include "ui/tk/wake_pipe.h"

namespace vorn::tk {

class FakeTerminal : public Terminal {
 public:
  FakeTerminal(int width, int height);
  ~FakeTerminal() override;

  // Any thread.
  void push(Event event);
  void type(std::string_view text);  // one Rune key per character
  void resize(int width, int height);
  void endInput();
  // The last shown screen as text (Canvas::text()), and how many were shown.
  std::string screen() const;
  int shownCount() const;
  // Waits up to `seconds` for a shown screen that satisfies `pred`; true if
  // one did.
  bool waitForScreen(const std::function<bool(const std::string&)>& pred, double seconds = 5);
  bool mouseOn() const;
  bool isOpen() const;
  int suspendCount() const;

  void open() override;
  void close() override;
  Size size() override;
  void setMouse(bool on) override;
  void suspend() override;
  void show(const Canvas& canvas) override;
  InputBatch wait(int wakeFd) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable shown_;
  Size size_;
  std::deque<Event> events_;
  bool resized_ = false;
  bool ended_ = false;
  bool mouse_ = false;
  bool open_ = false;
  std::string screen_;
  int shownCount_ = 0;
  int suspendCount_ = 0;
  WakePipe input_;  // pushes wake a waiting wait()
};

}  // namespace vorn::tk
