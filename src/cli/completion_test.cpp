#include "cli/completion.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CompletionCommands, GroupsAliasesAndReadsFlagsFromTheHelp) {
  const std::string upHelp =
      "Usage of up:\n"
      "  -dry-run\n"
      "    \tgenerate credentials\n"
      "  -region string\n"
      "    \tAWS region (default \"ap-northeast-2\")\n"
      "  -timeout duration\n"
      "    \toverall timeout for waiting (default 12m0s)\n";
  std::vector<CommandHelp> helps = {
      {"create", upHelp},
      {"status", "Usage of status:\n"},
      {"up", upHelp},
      {"--version", "Usage of version:\n"},  // an option, not a word to offer
      {"broken", "error: something\n"},      // no flag set: left out
  };
  std::vector<CompletionCommand> commands = completionCommands(helps);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].name, "up");
  EXPECT_EQ(commands[0].words, (std::vector<std::string>{"create", "up"}));
  ASSERT_EQ(commands[0].flags.size(), 3u);
  EXPECT_EQ(commands[0].flags[0].name, "dry-run");
  EXPECT_FALSE(commands[0].flags[0].takesValue);
  EXPECT_EQ(commands[0].flags[1].name, "region");
  EXPECT_TRUE(commands[0].flags[1].takesValue);
  EXPECT_TRUE(commands[0].flags[2].takesValue);
  EXPECT_EQ(commands[1].name, "status");
  EXPECT_TRUE(commands[1].flags.empty());
}

}  // namespace
}  // namespace vorn
