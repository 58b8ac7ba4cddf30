// What the application needs of a terminal: a screen to show a Canvas on and
// a source of input. The ncurses terminal is the real one; FakeTerminal
// stands in for tests.
#pragma once

#include <vector>

#include "ui/tk/canvas.h"
#include "ui/tk/input.h"

namespace vorn::tk {

struct Size {
  int width = 0, height = 0;
};

struct InputBatch {
  std::vector<Event> events;
  bool resized = false;
  bool closed = false;  // end of input: the application stops
};

class Terminal {
 public:
  virtual ~Terminal();
  // Takes over the terminal; throws vorn::Error, changing nothing, when it
  // cannot.
  virtual void open() = 0;
  // Gives the terminal back as it was; safe to call twice.
  virtual void close() = 0;
  virtual Size size() = 0;
  virtual void setMouse(bool on) = 0;
  // Gives the terminal back and stops the program, as Ctrl-Z in a shell
  // does; once it continues, takes the terminal over again and shows the
  // next canvas whole.
  virtual void suspend() = 0;
  // Shows `canvas`, which has the terminal's current size.
  virtual void show(const Canvas& canvas) = 0;
  // Blocks until there is input, a resize or the end of input, or until
  // `wakeFd` is readable (which it leaves unread; then the batch is empty).
  // A stop or continue signal counts as a resize: all is shown again.
  virtual InputBatch wait(int wakeFd) = 0;
};

}  // namespace vorn::tk
