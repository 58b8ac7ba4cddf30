// Command-line flags with the syntax and messages of Go's flag package,
// which users of the tool see: "-name value", "--name=value", bare
// switches, parsing that stops at the first positional argument or "--".
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/duration.h"

namespace vorn {

// Thrown after the help or a usage error has been written: the process
// should end with `status` (0 for help, 2 for a usage error).
struct FlagExit {
  int status;
};

// A flag with a syntax of its own, read by a function of the caller's (as
// Go's flag.Var). `read` throws Error, whose message the parser puts after
// "invalid value \"...\" for flag -name: ".
struct FlagReader {
  std::string typeWord;  // the help's "-ttl duration"
  std::function<void(const std::string& text)> read;
};

class FlagSet {
 public:
  // `output` receives the help and error messages (standard error in the program).
  FlagSet(std::string name, std::ostream& output);

  // Each flag writes into `target`; the target's value when the flag is
  // defined is its default.
  void add(std::string name, std::string* target, std::string help);
  // A text flag whose values `check` may refuse: it throws Error, whose
  // message the parser puts after "invalid value \"...\" for flag -name: ".
  void add(std::string name, std::string* target, std::string help,
           std::function<void(const std::string& text)> check);
  void add(std::string name, std::int64_t* target, std::string help);
  void add(std::string name, bool* target, std::string help);
  void add(std::string name, Duration* target, std::string help);
  // Shows no default.
  void add(std::string name, FlagReader reader, std::string help);

  // Parses `args` and returns the positional arguments. Throws FlagExit.
  std::vector<std::string> parse(const std::vector<std::string>& args);
  // As parse, then parses what follows the first positional argument once
  // more, so that flags may stand before or after a command's one operand
  // ("down <id> --yes"). Throws FlagExit.
  std::vector<std::string> parseAroundOperand(const std::vector<std::string>& args);

  // True when a parse has set the flag `name`, even to its default.
  bool wasSet(const std::string& name) const;

  void printUsage() const;

  // For a value the parser took but the command cannot use: writes
  // "invalid value <value quoted> for flag -<name>: <reason>" and the usage,
  // as for a value that does not parse, and throws FlagExit{2}.
  [[noreturn]] void rejectValue(const std::string& name, const std::string& value,
                                const std::string& reason) const;

  using Target = std::variant<std::string*, std::int64_t*, bool*, Duration*, FlagReader>;
  struct Flag {
    std::string name;
    Target target;
    std::string help;
    std::string defaultText;
    std::function<void(const std::string& text)> check{};
  };

 private:
  // Returns false once there are no more flags to read.
  bool parseOne(std::vector<std::string>& args);
  // Writes `message`, then `hint` (lines of its own), then the usage.
  [[noreturn]] void fail(const std::string& message, const std::string& hint = "") const;
  // "did you mean -<name>?" and a newline for the flag nearest `typed`, or "".
  std::string suggestion(const std::string& typed, std::size_t dashes) const;
  const Flag* find(const std::string& name) const;

  std::string name_;
  std::ostream& output_;
  std::vector<Flag> flags_;
  std::set<std::string, std::less<>> given_;  // names of the flags parsed so far
};

}  // namespace vorn
