#include "ui/tk/curses_terminal.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "base/error.h"
#include "base/terminal_text.h"
#include "ui/tk/wake_pipe.h"

namespace vorn::tk {

namespace {

// A lone ESC is the Esc key when no further byte follows within this time.
constexpr int escapeTimeoutMs = 25;

constexpr std::string_view mouseOnBytes = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view mouseOffBytes = "\x1b[?1006l\x1b[?1000l";

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int crashSignalCount = sizeof crashSignals / sizeof crashSignals[0];

// The signals the interface thread acts on, each noted by a handler that
// then wakes it: a resize, a stop asked for from outside (SIGTSTP) and a
// continue (SIGCONT, also after a SIGSTOP that nothing could catch).
constexpr int interfaceSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int interfaceSignalCount = sizeof interfaceSignals / sizeof interfaceSignals[0];

// What the signal handlers may touch: set up before they are installed, and
// read only with async-signal-safe calls.
struct SignalState {
  volatile sig_atomic_t active = 0;
  int wakeFd = -1;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> continued{false};
  termios saved{};
  char restore[256] = {};  // mouse off, attributes off, cursor on, leave the screen
  std::size_t restoreLength = 0;
};
SignalState signalState;
static_assert(std::atomic<bool>::is_always_lock_free, "flags set by signal handlers");

extern "C" void onInterfaceSignal(int sig) {
  int saved = errno;
  if (sig == SIGTSTP) signalState.stopRequested = true;
  if (sig == SIGCONT) signalState.continued = true;
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(signalState.wakeFd, &byte, 1);
  errno = saved;
}

// Restores the terminal, then dies by the same signal with its default
// action (the handler was reset on entry).
extern "C" void onCrash(int sig) {
  if (signalState.active) {
    signalState.active = 0;
    [[maybe_unused]] ssize_t n =
        write(STDOUT_FILENO, signalState.restore, signalState.restoreLength);
    tcsetattr(STDIN_FILENO, TCSANOW, &signalState.saved);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The locale's character type must be UTF-8 for wide characters; the rest
// of the program keeps its locale (numbers, messages). Returns the
// character type in force before.
std::string useUTF8() {
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "");
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
  return before;
}

// A terminfo string capability without its padding delays ("$<50>"), or ""
// when the terminal lacks it. Written raw, so that a signal handler can too.
std::string capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  std::string out = value;
  for (std::size_t at; (at = out.find("$<")) != std::string::npos;) {
    std::size_t end = out.find('>', at);
    if (end == std::string::npos) break;
    out.erase(at, end + 1 - at);
  }
  return out;
}

// NO_COLOR (no-color.org) with any value but the empty one: highlights
// stay, as reverse video, and colours go.
bool noColorWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

short paletteColor(Color c, int colors) {
  bool bright = colors >= 16;
  switch (c) {
    case Color::Default:
      return -1;
    case Color::Black:
      return COLOR_BLACK;
    case Color::Red:
      return bright ? 9 : COLOR_RED;
    case Color::Green:
      return COLOR_GREEN;
    case Color::Yellow:
      return bright ? 11 : COLOR_YELLOW;
    case Color::Blue:
      return COLOR_BLUE;
    case Color::Magenta:
      return COLOR_MAGENTA;
    case Color::Teal:
      return COLOR_CYAN;
    case Color::White:
      return bright ? 15 : COLOR_WHITE;
    case Color::Gray:
      return COLOR_WHITE;
    case Color::DarkGray:
      return bright ? 8 : COLOR_WHITE;
  }
  return -1;
}

}  // namespace

struct CursesTerminal::State {
  SCREEN* screen = nullptr;
  bool open = false;
  bool mouse = false;
  bool defaultColors = false;
  int colors = 0;
  WakePipe signals;          // written by the handlers of interfaceSignals
  std::string pending;       // input bytes not yet decoded
  std::string locale;        // the character type to restore
  std::string enter, leave;  // the interface's own screen: smcup and rmcup, else "" and clear
  bool ownScreen = false;    // the terminal has an alternate screen
  bool stopIgnored = false;  // SIGTSTP was ignored when the program started
  termios raw{};             // the settings the interface runs with
  std::map<std::pair<short, short>, short> pairs;
  std::optional<Canvas> shown;  // what the terminal shows, for drawing only changes
  struct sigaction oldInterface[interfaceSignalCount] {};
  struct sigaction oldCrash[crashSignalCount] {};

  short pairFor(short fg, short bg);
  attr_t attributes(const Style& style, short& pair);
  void installHandlers();
  void removeHandlers();
  void giveBack();
  void takeBack();
  [[noreturn]] void refuse();
};

short CursesTerminal::State::pairFor(short fg, short bg) {
  if (fg < 0 && bg < 0) return 0;
  auto key = std::make_pair(fg, bg);
  if (auto it = pairs.find(key); it != pairs.end()) return it->second;
  short pair = static_cast<short>(pairs.size() + 1);
  if (pair >= COLOR_PAIRS) return 0;
  init_pair(pair, fg, bg);
  pairs.emplace(key, pair);
  return pair;
}

attr_t CursesTerminal::State::attributes(const Style& style, short& pair) {
  attr_t attrs = A_NORMAL;
  if (style.attrs & AttrBold) attrs |= A_BOLD;
  if (style.attrs & AttrReverse) attrs |= A_REVERSE;
  if (style.attrs & AttrUnderline) attrs |= A_UNDERLINE;
  pair = 0;
  if (colors == 0) {
    if (style.bg != Color::Default) attrs |= A_REVERSE;  // highlights stay visible
    return attrs;
  }
  short fg = paletteColor(style.fg, colors), bg = paletteColor(style.bg, colors);
  if (style.fg == Color::DarkGray && colors < 16) attrs |= A_DIM;
  if (!defaultColors) {
    if (fg < 0) fg = COLOR_WHITE;
    if (bg < 0) bg = COLOR_BLACK;
  }
  pair = pairFor(fg, bg);
  return attrs;
}

// A SIGTSTP ignored from the start (a parent without job control) stays
// ignored: no one would continue the program.
void CursesTerminal::State::installHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onInterfaceSignal;
  sa.sa_flags = SA_RESTART;
  stopIgnored = false;
  for (int i = 0; i < interfaceSignalCount; ++i) {
    sigaction(interfaceSignals[i], nullptr, &oldInterface[i]);
    if (interfaceSignals[i] == SIGTSTP && oldInterface[i].sa_handler == SIG_IGN) {
      stopIgnored = true;
      continue;
    }
    sigaction(interfaceSignals[i], &sa, nullptr);
  }
  sa.sa_handler = onCrash;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int i = 0; i < crashSignalCount; ++i) sigaction(crashSignals[i], &sa, &oldCrash[i]);
}

void CursesTerminal::State::removeHandlers() {
  for (int i = 0; i < interfaceSignalCount; ++i) {
    sigaction(interfaceSignals[i], &oldInterface[i], nullptr);
  }
  for (int i = 0; i < crashSignalCount; ++i) sigaction(crashSignals[i], &oldCrash[i], nullptr);
}

// The terminal as the shell had it, while the program is stopped.
void CursesTerminal::State::giveBack() {
  writeAll({signalState.restore, signalState.restoreLength});
  tcsetattr(STDIN_FILENO, TCSADRAIN, &signalState.saved);
}

// Takes the terminal over again after a stop, whether or not giveBack()
// came first (nothing runs before a SIGSTOP), so the shell may have changed
// its modes. curses still believes what it last drew: the next show()
// draws everything, and the cursor is set to what curses believes.
void CursesTerminal::State::takeBack() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  writeAll(enter);
  if (mouse) writeAll(mouseOnBytes);
  if (int visible = curs_set(1); visible != ERR) curs_set(visible);
  shown.reset();
}

// Gives back what open() took so far, then refuses the terminal type.
void CursesTerminal::State::refuse() {
  if (screen != nullptr) {
    delscreen(screen);
    screen = nullptr;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &signalState.saved);
  }
  std::setlocale(LC_CTYPE, locale.c_str());
  const char* term = std::getenv("TERM");
  throw errorf("set up the terminal {}: unknown or unusable terminal type",
               term ? terminalSafe(term, 64) : "(TERM unset)");
}

CursesTerminal::CursesTerminal() : state_(new State) {}

CursesTerminal::~CursesTerminal() {
  close();
  delete state_;
}

void CursesTerminal::open() {
  if (state_->open) return;
  if (!isatty(STDIN_FILENO))
    throw Error("the interface needs a terminal: standard input is not one");
  if (!isatty(STDOUT_FILENO)) {
    throw Error("the interface needs a terminal: standard output is not one");
  }
  if (tcgetattr(STDIN_FILENO, &signalState.saved) != 0) {
    throw errorf("read the terminal settings: {}", std::strerror(errno));
  }
  state_->locale = useUTF8();
  std::fflush(stdout);

  // ncurses installs handlers for these; the program's own stay in force
  // (SIGWINCH gets ours below).
  constexpr int kept[] = {SIGINT, SIGTERM, SIGTSTP, SIGQUIT, SIGWINCH};
  constexpr int keptCount = sizeof kept / sizeof kept[0];
  struct sigaction saved[keptCount];
  for (int i = 0; i < keptCount; ++i) sigaction(kept[i], nullptr, &saved[i]);
  state_->screen = newterm(nullptr, stdout, stdin);
  for (int i = 0; i < keptCount; ++i) sigaction(kept[i], &saved[i], nullptr);
  if (state_->screen == nullptr) state_->refuse();
  set_term(state_->screen);
  // A terminal that cannot place the cursor (TERM=dumb) would show the
  // screen as one garbled line.
  if (capability("cup").empty()) state_->refuse();
  raw();
  noecho();
  nonl();
  typeahead(-1);  // never cut a screen update short because input is waiting
  curs_set(0);
  if (has_colors() && !noColorWanted()) {
    start_color();
    state_->defaultColors = use_default_colors() == OK;
    state_->colors = COLORS;
  }

  // Without a screen of its own to leave, the interface is cleared away.
  state_->leave = capability("rmcup");
  state_->ownScreen = !state_->leave.empty();
  if (state_->ownScreen) {
    state_->enter = capability("smcup");
  } else {
    state_->leave = capability("clear");
  }
  tcgetattr(STDIN_FILENO, &state_->raw);
  std::string restore =
      std::string(mouseOffBytes) + capability("sgr0") + capability("cnorm") + state_->leave;
  restore.resize(std::min(restore.size(), sizeof signalState.restore));
  std::memcpy(signalState.restore, restore.data(), restore.size());
  signalState.restoreLength = restore.size();
  signalState.wakeFd = state_->signals.writeFd();
  signalState.stopRequested = false;
  signalState.continued = false;
  signalState.active = 1;
  state_->installHandlers();
  state_->open = true;
  state_->shown.reset();
}

void CursesTerminal::close() {
  if (!state_->open) return;
  setMouse(false);
  state_->open = false;
  state_->removeHandlers();
  signalState.active = 0;
  endwin();
  if (!state_->ownScreen) writeAll(state_->leave);
  delscreen(state_->screen);
  state_->screen = nullptr;
  state_->pairs.clear();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &signalState.saved);
  std::setlocale(LC_CTYPE, state_->locale.c_str());
}

Size CursesTerminal::size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return {ws.ws_col, ws.ws_row};
  }
  return {COLS, LINES};
}

void CursesTerminal::setMouse(bool on) {
  if (!state_->open || on == state_->mouse) return;
  state_->mouse = on;
  writeAll(on ? mouseOnBytes : mouseOffBytes);
}

// The stop is the default action of SIGTSTP, as when the terminal sends it.
void CursesTerminal::suspend() {
  if (!state_->open || state_->stopIgnored) return;
  state_->giveBack();
  struct sigaction stopping {};
  struct sigaction ours {};
  sigemptyset(&stopping.sa_mask);
  stopping.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stopping, &ours);
  raise(SIGTSTP);  // returns once continued (at once in an orphaned process group)
  sigaction(SIGTSTP, &ours, nullptr);
  signalState.continued = false;
  state_->takeBack();
}

// Writes only the cells that differ from what the terminal shows.
void CursesTerminal::show(const Canvas& canvas) {
  if (!state_->open) return;
  if (canvas.width() != COLS || canvas.height() != LINES) {
    resizeterm(canvas.height(), canvas.width());
  }
  std::optional<Canvas>& shown = state_->shown;
  bool full = !shown || shown->width() != canvas.width() || shown->height() != canvas.height();
  if (full) clearok(curscr, TRUE);  // after a resize the terminal's content is unknown
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Cell& cell = canvas.at(x, y);
      if (cell.rune == 0 || (!full && cell == shown->at(x, y))) continue;
      wchar_t text[3] = {static_cast<wchar_t>(cell.rune), static_cast<wchar_t>(cell.mark), 0};
      short pair;
      attr_t attrs = state_->attributes(cell.style, pair);
      cchar_t c;
      setcchar(&c, text, attrs, pair, nullptr);
      mvadd_wch(y, x, &c);
    }
  }
  if (auto cursor = canvas.cursor()) {
    move(cursor->y, cursor->x);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
  shown = canvas;
}

InputBatch CursesTerminal::wait(int wakeFd) {
  std::string& pending = state_->pending;
  while (true) {
    pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {state_->signals.readFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = poll(fds, 3, pending.empty() ? -1 : escapeTimeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw errorf("wait for terminal input: {}", std::strerror(errno));
    }
    InputBatch batch;
    if (ready == 0) {  // nothing followed the start of a sequence in time
      Decoded d = decodeInput(pending, true);
      pending.erase(0, d.consumed);
      batch.events = std::move(d.events);
      return batch;
    }
    if (fds[1].revents != 0) {
      state_->signals.drain();
      if (signalState.stopRequested.exchange(false)) suspend();
      if (signalState.continued.exchange(false)) state_->takeBack();
      state_->shown.reset();  // redraw everything, at the new size after a resize
      batch.resized = true;
    }
    if (fds[0].revents != 0) {
      char buffer[4096];
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        batch.closed = true;  // end of input, or the terminal hung up
        return batch;
      }
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
      Decoded d = decodeInput(pending, false);
      pending.erase(0, d.consumed);
      batch.events = std::move(d.events);
    }
    if (!batch.events.empty() || batch.resized || fds[2].revents != 0) return batch;
  }
}

}  // namespace vorn::tk
