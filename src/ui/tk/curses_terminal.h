// The real terminal: output through ncursesw, input read from standard
// input by our own decoder. Restores the terminal on close(), around a stop
// (Ctrl-Z, SIGTSTP, SIGSTOP) and, with async-signal-safe means only, on a
// crash signal.
#pragma once

#include <string>
#include <vector>

#include "ui/tk/terminal.h"

namespace vorn::tk {

class CursesTerminal : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;

  // Throws vorn::Error when standard input or output is not a terminal,
  // before changing anything.
  void open() override;
  void close() override;
  Size size() override;
  void setMouse(bool on) override;
  void suspend() override;
  void show(const Canvas& canvas) override;
  InputBatch wait(int wakeFd) override;

 private:
  struct State;
  State* state_;
};

}  // namespace vorn::tk
