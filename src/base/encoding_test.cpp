#include "base/encoding.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Encoding, RFC4648Vectors) {
  struct Case {
    const char* in;
    const char* std;
    const char* url;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"\xfb\xff", "+/8=", "-_8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Std(c.in), c.std);
    EXPECT_EQ(base64RawURL(c.in), c.url);
    EXPECT_EQ(decodeBase64Std(c.std), c.in);
    EXPECT_EQ(decodeBase64RawURL(c.url), c.in);
  }
  EXPECT_EQ(hexLower("\x01\xab\xff"), "01abff");
}

TEST(Encoding, RejectsMalformedBase64) {
  for (const char* bad : {"Zg=", "Z===", "Zh==", "Zm9v!", "-_8="}) {
    EXPECT_FALSE(decodeBase64Std(bad)) << bad;
  }
  for (const char* bad : {"Z", "Zh", "+/8", "Zg=="}) EXPECT_FALSE(decodeBase64RawURL(bad)) << bad;
}

}  // namespace
}  // namespace vorn
