// Cancellation shared by a tree of operations, with optional deadlines.
// A Context is a cheap handle; copies share state. Cancelling a context ends
// it and every context derived from it, never its parent.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "base/error.h"

namespace vorn {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The root: never cancelled, no deadline.
  Context();

  Context withCancel() const;
  Context withDeadline(Clock::time_point deadline) const;
  Context withTimeout(std::chrono::nanoseconds timeout) const;
  // A child whose clean-ups (see cleanup()) run under `cleanup`.
  Context withCleanup(const Context& cleanup) const;

  // The context for undoing what was begun under this one once it has
  // ended: not ended by this context's cancel, so a rollback can finish
  // after an interrupt, but by whatever ends the designated one (a second
  // interrupt). A fresh root when none was designated along the chain.
  Context cleanup() const;

  // Safe to call from any thread, any number of times.
  void cancel() const;

  bool done() const;
  // Why the context ended (cancelled or deadline exceeded); empty while live.
  std::optional<Error> err() const;
  void throwIfDone() const;
  // The earliest deadline along the chain, if any.
  std::optional<Clock::time_point> deadline() const;

  // Sleeps for `duration`, or throws err() as soon as the context ends
  // (within a few tens of milliseconds).
  void sleepFor(std::chrono::nanoseconds duration) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace vorn
