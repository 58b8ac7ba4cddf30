// Whether a start without arguments was a double-click in the desktop's
// file manager (macOS Finder opens a fresh login shell that runs the program
// by its absolute path), in which case the interface opens instead of the
// usage text.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "base/duration.h"

namespace vorn {

// The facts the decision rests on.
struct launchContext {
  std::string OS;          // the build's operating system: "darwin", "linux", ...
  bool StdoutTTY = false;  // standard output is a terminal
  std::string Parent;      // the parent's command name from ps; empty when unknown
  std::string Argv0;       // the path the program was started by; empty when none
  Duration ParentAge{-1};  // how long the parent has run; negative when unknown
  // The environment: an unset variable gives the empty text.
  std::function<std::string(const std::string&)> Env;
};

// The operating system this program was built for, in Go's naming.
extern const std::string_view buildOS;

// Shell names a terminal window runs; other parents are programs that
// started vorn directly.
extern const std::set<std::string, std::less<>> interactiveShells;

// The oldest a parent shell may be and still count as freshly opened for
// this launch.
constexpr Duration finderShellWindow = std::chrono::seconds(30);

// Gathers the facts about this process (two ps runs), decides, and writes
// the decision to standard error when VORN_DEBUG_LAUNCH is set. `argv0` is
// the program's first argument, empty when it has none.
bool autoStartUI(const std::string& argv0);

// The decision itself, free of side effects. VORN_NO_AUTO_GUI and
// VORN_AUTO_GUI (any non-empty value) force it either way.
bool shouldAutoStartUI(const launchContext& facts);

// A parent command name reduced to a bare shell name: "-zsh" and "/bin/zsh"
// give "zsh".
std::string shellName(std::string_view command);

// ps's elapsed time, [[dd-]hh:]mm:ss, as a duration; -1ns when unreadable.
Duration parseETime(std::string_view text);

// One field of the process table ("comm=", "etime=", ...) for `pid`, with
// surrounding white space removed; empty when ps cannot tell.
std::string processField(pid_t pid, const std::string& spec);

// How long process `pid` has run; negative when unknown.
Duration processAge(pid_t pid);

// Whether `fd` can be examined and is a character device (as /dev/null is).
bool isTerminal(int fd);

}  // namespace vorn
