#include "ui/tk/application.h"

#include "base/error.h"
#include "ui/tk/curses_terminal.h"

namespace vorn::tk {

Application::Application() : Application(std::make_unique<CursesTerminal>()) {}

Application::Application(std::unique_ptr<Terminal> terminal) : terminal_(std::move(terminal)) {}

Application::~Application() = default;

void Application::setRoot(WidgetPtr root) {
  root_ = std::move(root);
  dirty_ = true;
}

void Application::enableMouse(bool on) {
  mouse_ = on;
  std::lock_guard lock(mutex_);
  if (state_ == State::Running) terminal_->setMouse(on);
}

void Application::setFocus(WidgetPtr w) { setFocus(w.get()); }

void Application::setFocus(Widget* w) {
  Widget* target = w ? w->focusTarget() : nullptr;
  std::shared_ptr<Widget> old = focused_.lock();
  if (old.get() == target) return;
  if (old) old->setFocused(false);
  focused_ = target ? target->weak_from_this() : std::weak_ptr<Widget>();
  if (target) target->setFocused(true);
  dirty_ = true;
}

// A switched page, or a focused widget that is no longer shown, moves the
// focus to where the root says it belongs.
void Application::checkFocus() {
  if (!root_) return;
  bool requested = root_->takeFocusRequest();
  std::shared_ptr<Widget> current = focused_.lock();
  if (requested || !current || !root_->shows(current.get())) setFocus(root_->focusTarget());
}

void Application::run() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Running) throw Error("the interface is already running");
  }
  terminal_->open();
  {
    std::lock_guard lock(mutex_);
    state_ = State::Running;
    uiThread_ = std::this_thread::get_id();
  }
  try {
    terminal_->setMouse(mouse_);
    loop();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Gives the terminal back, then releases every waiting queueUpdateDraw.
void Application::finish() {
  terminal_->close();
  std::lock_guard lock(mutex_);
  state_ = State::Stopped;
  stopRequested_ = false;
  for (auto& update : updates_) update->done = true;
  updates_.clear();
  updated_.notify_all();
}

void Application::loop() {
  dirty_ = true;
  while (!stopRequested_) {
    if (drawRequested_.exchange(false) || dirty_) draw();
    InputBatch batch = terminal_->wait(wake_.readFd());
    if (batch.closed) return;
    wake_.drain();
    if (batch.resized) dirty_ = true;
    for (const Event& event : batch.events) {
      if (stopRequested_) return;
      handleEvent(event);
    }
    runUpdates();
  }
}

void Application::draw() {
  checkFocus();
  Size size = terminal_->size();
  Canvas canvas(size.width, size.height);
  if (root_) {
    root_->setRect(canvas.bounds());
    root_->draw(canvas);
    if (std::shared_ptr<Widget> focused = focused_.lock()) focused->drawOverlay(canvas);
  }
  terminal_->show(canvas);
  dirty_ = false;
}

// Runs the queued functions in order, redraws, and only then lets their
// callers go on. A function that throws still releases its caller.
void Application::runUpdates() {
  std::deque<std::shared_ptr<Update>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(updates_);
  }
  if (batch.empty()) return;
  struct Release {
    Application& app;
    std::deque<std::shared_ptr<Update>>& batch;
    ~Release() {
      std::lock_guard lock(app.mutex_);
      for (auto& update : batch) update->done = true;
      app.updated_.notify_all();
    }
  } release{*this, batch};
  for (auto& update : batch) {
    if (stopRequested_) break;
    update->f();
    checkFocus();
  }
  if (!stopRequested_) draw();
}

void Application::stop() {
  stopRequested_ = true;
  wake_.notify();
}

void Application::queueUpdateDraw(std::function<void()> f) {
  std::unique_lock lock(mutex_);
  if (state_ != State::Running) return;
  if (std::this_thread::get_id() == uiThread_) {
    lock.unlock();
    f();
    dirty_ = true;
    return;
  }
  auto update = std::make_shared<Update>(Update{std::move(f)});
  updates_.push_back(update);
  wake_.notify();
  updated_.wait(lock, [&] { return update->done; });
}

void Application::requestDraw() {
  if (!drawRequested_.exchange(true)) wake_.notify();
}

void Application::handleEvent(const Event& event) {
  dirty_ = true;
  if (const Mouse* mouse = std::get_if<Mouse>(&event)) {
    if (mouse_) handleMouse(*mouse);
    checkFocus();
    return;
  }
  const Key& key = std::get<Key>(event);
  if (key.code == Key::CtrlC) {
    stop();
    return;
  }
  if (key.code == Key::CtrlZ) {
    terminal_->suspend();
    return;
  }
  checkFocus();
  // Held while it runs: a callback may replace the page that owns it.
  if (std::shared_ptr<Widget> focused = focused_.lock()) focused->takeKey(key);
  checkFocus();
}

// A click gives the focus to the widget under it (when it takes the focus
// from clicks), then acts on it; the wheel scrolls what is under it. An
// open drop-down list of the focused widget is on top of everything.
void Application::handleMouse(const Mouse& mouse) {
  std::shared_ptr<Widget> target = focused_.lock();
  if (!target || !target->overlayAt(mouse.x, mouse.y)) {
    Widget* hit = root_ ? root_->widgetAt(mouse.x, mouse.y) : nullptr;
    target = hit ? hit->weak_from_this().lock() : nullptr;
    if (target && mouse.action == Mouse::LeftClick && target->focusTarget() == target.get() &&
        target->focusOnClick()) {
      setFocus(target.get());
    }
  }
  if (target) target->handleMouse(mouse);
}

}  // namespace vorn::tk
