#include "base/quote.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(GoQuote, MatchesStrconvQuote) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"up", R"("up")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\u00e9 \u65e5\u672c", "\"caf\u00e9 \u65e5\u672c\""},
      {"\u00a0\u00ad\u2028\ufeff", R"("\u00a0\u00ad\u2028\ufeff")"},
      {"\U0001F600", "\"\U0001F600\""},
      {"\U000F0000", R"("\U000f0000")"},
      {"\xff\xc3", R"("\xff\xc3")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is not UTF-8
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong
      {"\ufffd", "\"\ufffd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(goQuote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace vorn
