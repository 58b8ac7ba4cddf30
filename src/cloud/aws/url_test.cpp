#include "cloud/aws/url.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn::aws {
namespace {

TEST(Url, PartsSigningNeeds) {
  Url url = parseUrl("HTTPS://EC2.eu-west-1.Amazonaws.com:443/a/b?x=1#frag");
  EXPECT_EQ(url.scheme, "https");
  EXPECT_EQ(url.host, "ec2.eu-west-1.amazonaws.com");
  EXPECT_EQ(hostHeader(url), "ec2.eu-west-1.amazonaws.com");
  EXPECT_EQ(url.path, "/a/b");
  EXPECT_EQ(url.query, "x=1");
  EXPECT_EQ(hostHeader(parseUrl("http://127.0.0.1:4566")), "127.0.0.1:4566");
  EXPECT_EQ(hostHeader(parseUrl("http://[::1]:8080/")), "[::1]:8080");
  for (const char* bad :
       {"ec2.amazonaws.com", "ftp://x/", "https://:443/", "https://h:0/", "https://h:99999/"}) {
    EXPECT_THROW(parseUrl(bad), Error) << bad;
  }
  try {
    parseUrl("https://key:secret@h/");
    ADD_FAILURE() << "user information accepted";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
  }
  EXPECT_EQ(uriEncode("a b/c~d+é"), "a%20b%2Fc~d%2B%C3%A9");
  EXPECT_EQ(uriDecode("a%20b+c%zz"), "a b+c%zz");
  EXPECT_EQ(uriDecode("a%20b+c", true), "a b c");
}

}  // namespace
}  // namespace vorn::aws
