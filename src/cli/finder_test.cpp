#include "cli/finder.h"

#include <fcntl.h>
#include <unistd.h>
#include <map>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// A double-click on macOS: Finder's fresh login shell runs vorn by its path.
launchContext doubleClick() {
  return {.OS = "darwin",
          .StdoutTTY = true,
          .Parent = "-zsh",
          .Argv0 = "/Applications/Tools/vorn",
          .ParentAge = 3s,
          .Env = [](const std::string&) { return std::string(); }};
}

TEST(ShouldAutoStartUI, DecidesByTheFirstMatchingRule) {
  struct Case {
    const char* name;
    std::function<void(launchContext&)> change;
    bool start;
  } cases[] = {
      {"double-click", [](launchContext&) {}, true},
      {"shell aged exactly the window", [](auto& c) { c.ParentAge = 30s; }, true},
      {"shell open longer", [](auto& c) { c.ParentAge = 31s; }, false},
      {"shell age unknown", [](auto& c) { c.ParentAge = Duration(-1); }, true},
      {"typed by a relative path",
       [](auto& c) {
         c.Parent = "/bin/bash";
         c.Argv0 = "./vorn";
       },
       false},
      {"started by a terminal application", [](auto& c) { c.Parent = "Terminal"; }, true},
      {"started by the service manager", [](auto& c) { c.Parent = "launchd"; }, true},
      {"parent unknown, absolute path", [](auto& c) { c.Parent = ""; }, true},
      {"parent unknown, bare name",
       [](auto& c) {
         c.Parent = "";
         c.Argv0 = "vorn";
       },
       false},
      {"output not a terminal", [](auto& c) { c.StdoutTTY = false; }, false},
      {"not macOS", [](auto& c) { c.OS = "linux"; }, false},
      {"no way off: set to 0",
       [](auto& c) {
         c.Env = [](const std::string& n) { return n == "VORN_NO_AUTO_GUI" ? "0" : ""; };
       },
       false},
      {"both forced: no wins",
       [](auto& c) {
         c.Env = [](const std::string&) { return std::string("1"); };
         c.OS = "linux";
       },
       false},
      {"forced on Linux, piped",
       [](auto& c) {
         c.Env = [](const std::string& n) { return n == "VORN_AUTO_GUI" ? "1" : ""; };
         c.OS = "linux";
         c.StdoutTTY = false;
         c.Parent = "bash";
         c.ParentAge = 1h;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launchContext facts = doubleClick();
    c.change(facts);
    EXPECT_EQ(shouldAutoStartUI(facts), c.start);
  }
}

TEST(ShellName, ReducesACommandToABareName) {
  std::pair<const char*, const char*> cases[] = {
      {"-zsh", "zsh"}, {"/bin/bash", "bash"},      {"/", "/"},
      {"  ", ""},      {"/usr/bin/fish/", "fish"}, {" -/bin/sh ", "sh"},
      {"-", ""},       {"Terminal", "Terminal"},
  };
  for (auto [command, name] : cases) EXPECT_EQ(shellName(command), name) << command;
}

TEST(ParseETime, ReadsPsElapsedTimes) {
  constexpr Duration unknown(-1);
  std::pair<const char*, Duration> cases[] = {
      {"05:06", 5min + 6s},
      {"02:03:04", 2h + 3min + 4s},
      {"1-02:03:04", 24h + 2h + 3min + 4s},
      {"+1-02:03:04", 24h + 2h + 3min + 4s},
      {"  12-00:00:01\n", 12 * 24h + 1s},
      {"1- 02 : 03 :04", 24h + 2h + 3min + 4s},
      {"75:99", 75min + 99s},
      {"1-05:06", 24h + 5min + 6s},
      {"1:2:3:4", unknown},
      {"12", unknown},
      {"abc", unknown},
      {"-05:06", unknown},
      {"x-05:06", unknown},
      {"05:-6", unknown},
      {"05:", unknown},
      {"", unknown},
      {"   ", unknown},
      {"0x1:00", unknown},
      {"99999999999999-00:00", unknown},  // beyond what a duration holds
  };
  for (auto [text, age] : cases) EXPECT_EQ(parseETime(text), age) << '"' << text << '"';
}

TEST(ProcessTable, AsksPsAboutARealProcess) {
  pid_t parent = ::getppid();
  EXPECT_FALSE(processField(parent, "comm=").empty());
  EXPECT_EQ(processField(parent, "pid="), std::to_string(parent));
  EXPECT_GE(processAge(parent), Duration::zero());
  EXPECT_LT(processAge(::getpid()), 24h);

  // Beyond any PID a system hands out.
  constexpr pid_t absent = 99'999'999;
  EXPECT_EQ(processField(absent, "comm="), "");
  EXPECT_LT(processAge(absent), Duration::zero());
}

TEST(IsTerminal, IsTrueForCharacterDevicesOnly) {
  int null = ::open("/dev/null", O_WRONLY);
  EXPECT_TRUE(isTerminal(null));
  ::close(null);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_FALSE(isTerminal(pipe[0]));
  ::close(pipe[0]);
  ::close(pipe[1]);
  EXPECT_FALSE(isTerminal(pipe[0]));  // closed
  EXPECT_FALSE(isTerminal(-1));
}

}  // namespace
}  // namespace vorn
