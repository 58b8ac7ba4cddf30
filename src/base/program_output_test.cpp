#include "base/program_output.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using std::chrono::milliseconds;

TEST(ProgramOutput, GivesStandardOutputOfASuccessOnly) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> output;
  } cases[] = {
      {{"printf", "%s|", "a b", "$HOME;"}, "a b|$HOME;|"},  // no shell between
      {{"sh", "-c", "echo out; echo err >&2"}, "out\n"},
      {{"true"}, ""},
      {{"sh", "-c", "echo partial; exit 3"}, std::nullopt},
      {{"sh", "-c", "kill -9 $$"}, std::nullopt},
      {{"vorn-no-such-program"}, std::nullopt},
      {{"/"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
    EXPECT_EQ(programOutput(c.argv), c.output);
  }
}

TEST(ProgramOutput, EndsAProgramThatPassesItsBounds) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(programOutput({"yes"}, {.maxBytes = 1000}), std::nullopt);
  // Holds its output open without writing, as a hung program would.
  EXPECT_EQ(programOutput({"sleep", "30"}, {.timeout = milliseconds(200)}), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(programOutput({"printf", "12345"}, {.maxBytes = 5}), "12345");
}

}  // namespace
}  // namespace vorn
