#include "base/nearest_word.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(NearestWord, OneOrTwoEditsAwayByLength) {
  const std::vector<std::string> words = {"creds", "down", "list", "ls", "region", "status", "up"};
  struct Case {
    const char* typed;
    std::optional<std::string> meant;
  };
  for (const Case& c : {
           Case{"lsit", "list"},      // a swap is one edit
           Case{"regoin", "region"},  // and so is it in a longer word
           Case{"UP", "up"},          // case is ignored
           Case{"stauts", "status"},
           Case{"dwn", "down"},
           Case{"reigon", "region"},
           Case{"rgion", "region"},
           Case{"crds", "creds"},
           Case{"lst", "list"},      // the first of equally near ones
           Case{"x", std::nullopt},  // "up" is two edits from one letter
           Case{"dowww", "down"},
           Case{"refund", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(nearestWord(c.typed, words), c.meant) << c.typed;
  }
}

}  // namespace
}  // namespace vorn
