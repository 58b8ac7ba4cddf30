#include "base/signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace vorn {

namespace {

std::atomic<int> firstSignal{0};

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

InterruptWatcher::InterruptWatcher(Context run, Context cleanup) {
  sigset_t set = interruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // sigwait rather than a handler: the watcher may then do real work.
  // It keeps consuming signals, so later ones are swallowed too.
  watcher_ = std::thread([this, set, run, cleanup] {
    int received = 0;
    while (!stopping_) {
      int signal = 0;
      sigwait(&set, &signal);
      if (stopping_) break;
      int expected = 0;
      firstSignal.compare_exchange_strong(expected, signal);
      (++received == 1 ? run : cleanup).cancel();
    }
  });
}

InterruptWatcher::~InterruptWatcher() {
  // Wake the watcher with a signal aimed at it alone. The signals stay
  // blocked, so one arriving from now until exit has no effect.
  stopping_ = true;
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

int interruptSignal() { return firstSignal.load(); }

}  // namespace vorn
