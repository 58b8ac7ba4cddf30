#include "base/shell_quote.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ShellQuote, OnlyWhatAShellWouldSplitOrExpand) {
  struct Case {
    std::string word;
    std::string quoted;
  } cases[] = {
      {"/home/op/.vorn/vorn-3f9a0c1e.pem", "/home/op/.vorn/vorn-3f9a0c1e.pem"},
      {"a@b%c+d=e:f,g_h", "a@b%c+d=e:f,g_h"},
      {"", "''"},
      {"/Users/Jo Doe/.vorn/k.pem", "'/Users/Jo Doe/.vorn/k.pem'"},
      {"/home/o'brien/k", "'/home/o'\"'\"'brien/k'"},
      {"$HOME/`x`;*\\\n~!", "'$HOME/`x`;*\\\n~!'"},
      {"/home/zoë", "'/home/zoë'"},
  };
  for (const auto& c : cases) EXPECT_EQ(shellQuote(c.word), c.quoted) << c.word;
}

}  // namespace
}  // namespace vorn
