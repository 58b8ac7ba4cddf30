#include "cli/finder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/program_output.h"
#include "base/quote.h"
#include "base/strings.h"

namespace vorn {

const std::string_view buildOS =
#if defined(__APPLE__)
    "darwin";
#elif defined(__linux__)
    "linux";
#elif defined(__FreeBSD__)
    "freebsd";
#elif defined(__OpenBSD__)
    "openbsd";
#elif defined(__NetBSD__)
    "netbsd";
#else
    "unknown";
#endif

const std::set<std::string, std::less<>> interactiveShells = {
    "sh",   "bash", "zsh", "dash", "ksh",    "mksh",  "fish",
    "tcsh", "csh",  "ash", "nu",   "elvish", "xonsh", "pwsh",
};

namespace {

constexpr Duration unknownAge{-1};

bool isSet(const launchContext& facts, const std::string& name) {
  return facts.Env && !facts.Env(name).empty();
}

std::string processEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// A decimal whole number of at least 0, with an optional leading plus sign.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || err != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// value * unit added to total, false on overflow.
bool addScaled(std::int64_t& total, std::int64_t value, std::int64_t unit) {
  std::int64_t scaled = 0;
  return !__builtin_mul_overflow(value, unit, &scaled) &&
         !__builtin_add_overflow(total, scaled, &total);
}

std::vector<std::string_view> splitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t colon; (colon = text.find(':')) != std::string_view::npos;) {
    parts.push_back(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  parts.push_back(text);
  return parts;
}

std::string launchLine(const launchContext& facts, bool start) {
  return fmt::format(
      "launch: os={} tty={} parent={} argv0={} abs={} parent_age={} -> start UI: {}\n", facts.OS,
      facts.StdoutTTY, goQuote(facts.Parent), goQuote(facts.Argv0), facts.Argv0.starts_with('/'),
      formatDuration(facts.ParentAge), start);
}

}  // namespace

bool autoStartUI(const std::string& argv0) {
  pid_t parent = ::getppid();
  launchContext facts{
      .OS = std::string(buildOS),
      .StdoutTTY = isTerminal(STDOUT_FILENO),
      .Parent = processField(parent, "comm="),
      .Argv0 = argv0,
      .ParentAge = processAge(parent),
      .Env = processEnv,
  };
  bool start = shouldAutoStartUI(facts);
  if (isSet(facts, "VORN_DEBUG_LAUNCH")) std::cerr << launchLine(facts, start) << std::flush;
  return start;
}

bool shouldAutoStartUI(const launchContext& facts) {
  if (isSet(facts, "VORN_NO_AUTO_GUI")) return false;
  if (isSet(facts, "VORN_AUTO_GUI")) return true;
  if (facts.OS != "darwin" || !facts.StdoutTTY) return false;
  bool absolute = facts.Argv0.starts_with('/');
  std::string shell = shellName(facts.Parent);
  // An unknown age is negative, so it counts as fresh.
  if (interactiveShells.contains(shell)) return absolute && facts.ParentAge <= finderShellWindow;
  // Started directly by some other program, or by a parent ps cannot name.
  return !shell.empty() || absolute;
}

std::string shellName(std::string_view command) {
  std::string_view name = trimSpace(command);
  if (name.empty()) return "";
  while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
  if (name != "/") name = name.substr(name.rfind('/') + 1);
  if (name.starts_with('-')) name.remove_prefix(1);  // a login shell
  return std::string(name);
}

Duration parseETime(std::string_view text) {
  text = trimSpace(text);
  if (text.empty()) return unknownAge;
  std::int64_t days = 0;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto parsed = wholeNumber(text.substr(0, dash));
    if (!parsed) return unknownAge;
    days = *parsed;
    text.remove_prefix(dash + 1);
  }
  auto parts = splitColons(text);
  if (parts.size() != 2 && parts.size() != 3) return unknownAge;
  // Hours, minutes, seconds; with two parts the hours are missing.
  const std::int64_t units[] = {3600, 60, 1};
  std::int64_t seconds = 0;
  if (!addScaled(seconds, days, 24 * 3600)) return unknownAge;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto value = wholeNumber(trimSpace(parts[i]));
    if (!value || !addScaled(seconds, *value, units[i + 3 - parts.size()])) return unknownAge;
  }
  std::int64_t nanoseconds = 0;
  if (!addScaled(nanoseconds, seconds, 1'000'000'000)) return unknownAge;
  return Duration(nanoseconds);
}

std::string processField(pid_t pid, const std::string& spec) {
  auto output = programOutput({"ps", "-o", spec, "-p", std::to_string(pid)});
  return output ? std::string(trimSpace(*output)) : "";
}

Duration processAge(pid_t pid) { return parseETime(processField(pid, "etime=")); }

bool isTerminal(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace vorn
