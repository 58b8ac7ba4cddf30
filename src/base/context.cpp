#include "base/context.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vorn {

namespace {
// How often a sleeper looks at its ancestors, which cannot notify it.
constexpr auto pollSlice = std::chrono::milliseconds(20);
}  // namespace

struct Context::State {
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;
  std::shared_ptr<State> cleanup;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable wake;
};

Context::Context() : state_(std::make_shared<State>()) {}

Context::Context(std::shared_ptr<State> state) : state_(std::move(state)) {}

Context Context::withCancel() const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  child->cleanup = state_->cleanup;
  return Context(child);
}

Context Context::withDeadline(Clock::time_point deadline) const {
  Context child = withCancel();
  child.state_->deadline = deadline;
  return child;
}

Context Context::withTimeout(std::chrono::nanoseconds timeout) const {
  return withDeadline(Clock::now() + timeout);
}

Context Context::withCleanup(const Context& cleanup) const {
  Context child = withCancel();
  child.state_->cleanup = cleanup.state_;
  return child;
}

Context Context::cleanup() const {
  return state_->cleanup ? Context(state_->cleanup) : Context();
}

void Context::cancel() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
  }
  state_->wake.notify_all();
}

std::optional<Error> Context::err() const {
  auto now = Clock::now();
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->cancelled) return Error::cancelled();
    if (s->deadline && now >= *s->deadline) return Error::deadlineExceeded();
  }
  return std::nullopt;
}

bool Context::done() const { return err().has_value(); }

void Context::throwIfDone() const {
  if (auto e = err()) throw *e;
}

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::optional<Clock::time_point> earliest;
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->deadline && (!earliest || *s->deadline < *earliest)) earliest = s->deadline;
  }
  return earliest;
}

void Context::sleepFor(std::chrono::nanoseconds duration) const {
  auto until = Clock::now() + duration;
  std::unique_lock lock(state_->mutex);
  while (true) {
    lock.unlock();
    throwIfDone();
    lock.lock();
    auto now = Clock::now();
    if (now >= until) return;
    auto slice = std::min<Clock::duration>(until - now, pollSlice);
    state_->wake.wait_for(lock, slice, [&] { return state_->cancelled.load(); });
  }
}

}  // namespace vorn
