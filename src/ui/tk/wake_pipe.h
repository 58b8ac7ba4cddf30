// A non-blocking pipe that one side writes a byte into to wake a poll() on
// the other: for other threads and for signal handlers (write(2) is
// async-signal-safe).
#pragma once

namespace vorn::tk {

class WakePipe {
 public:
  WakePipe();  // throws vorn::Error when no pipe can be made
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int readFd() const { return read_; }
  int writeFd() const { return write_; }
  void notify() const;  // never blocks; a full pipe already wakes the reader
  void drain() const;

 private:
  int read_ = -1, write_ = -1;
};

}  // namespace vorn::tk
