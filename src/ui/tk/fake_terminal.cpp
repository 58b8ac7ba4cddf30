/*
 * Stands in for a terminal by keeping screen text, events and flags in memory behind one mutex.
 * Input calls record an event or flag under the lock and then notify a pipe; wait() sleeps on that
 * pipe and hands over what has gathered as one batch. Output goes the other way: show() stores the
 * canvas text and signals the condition variable that waitForScreen() sleeps on.
 */
#include "ui/tk/fake_terminal.h"

#include <cerrno>
#include <chrono>

#include <poll.h>

#include "base/utf8.h"

namespace vorn::tk {

FakeTerminal::FakeTerminal(int width, int height) : size_{width, height} {}

FakeTerminal::~FakeTerminal() = default;

void FakeTerminal::push(Event event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  // The event is queued before the notify, so a wait() woken by it finds the event.
  input_.notify();
}

void FakeTerminal::type(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    utf8::Rune r = utf8::decode(text, i);
    push(Key{Key::Rune, r.value});
    i += r.width;
  }
}

void FakeTerminal::resize(int width, int height) {
  {
    std::lock_guard lock(mutex_);
    size_ = {width, height};
    resized_ = true;
  }
  input_.notify();
}

void FakeTerminal::endInput() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  input_.notify();
}

std::string FakeTerminal::screen() const {
  std::lock_guard lock(mutex_);
  return screen_;
}

int FakeTerminal::shownCount() const {
  std::lock_guard lock(mutex_);
  return shownCount_;
}

bool FakeTerminal::waitForScreen(const std::function<bool(const std::string&)>& pred,
                                 double seconds) {
  // `pred` runs with mutex_ held, so it must not call this object's locking methods. It sees only
  // the latest screen, and one already shown counts.
  std::unique_lock lock(mutex_);
  return shown_.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return pred(screen_); });
}

bool FakeTerminal::mouseOn() const {
  std::lock_guard lock(mutex_);
  return mouse_;
}

bool FakeTerminal::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void FakeTerminal::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
}

void FakeTerminal::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
  mouse_ = false;
}

Size FakeTerminal::size() {
  std::lock_guard lock(mutex_);
  return size_;
}

void FakeTerminal::setMouse(bool on) {
  std::lock_guard lock(mutex_);
  mouse_ = on;
}

int FakeTerminal::suspendCount() const {
  std::lock_guard lock(mutex_);
  return suspendCount_;
}

void FakeTerminal::suspend() {
  std::lock_guard lock(mutex_);
  ++suspendCount_;
}

void FakeTerminal::show(const Canvas& canvas) {
  std::lock_guard lock(mutex_);
  screen_ = canvas.text();
  ++shownCount_;
  shown_.notify_all();
}

InputBatch FakeTerminal::wait(int wakeFd) {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (!events_.empty() || resized_ || ended_) {
        InputBatch batch{{events_.begin(), events_.end()}, resized_, ended_};
        events_.clear();
        // ended_ stays set, so later calls return at once and report the end again.
        resized_ = false;
        return batch;
      }
    }
    pollfd fds[2] = {{input_.readFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return {{}, false, true};
    // This may drain the notify of an event still queued when wakeFd fires too; the next wait()
    // checks the queue before it polls, so the event is not lost.
    input_.drain();
    if (fds[1].revents != 0) return {};
  }
}

}  // namespace vorn::tk
