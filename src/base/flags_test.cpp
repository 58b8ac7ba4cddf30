#include "base/flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/error.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

struct Parsed {
  std::string region = "ap-northeast-2";
  std::int64_t size = 30;
  bool wait = false;
  Duration timeout = 12min;
  std::vector<std::string> rest;
  std::string output;
  bool regionSet = false;
};

Parsed parse(std::vector<std::string> args, bool aroundOperand = false) {
  Parsed p;
  std::ostringstream out;
  FlagSet set("up", out);
  set.add("region", &p.region, "AWS region");
  set.add("volume-size", &p.size, "root volume size in GiB");
  set.add("wait", &p.wait, "wait until the proxy answers");
  set.add("timeout", &p.timeout, "overall timeout");
  p.rest = aroundOperand ? set.parseAroundOperand(args) : set.parse(args);
  p.output = out.str();
  p.regionSet = set.wasSet("region");
  return p;
}

int exitStatus(std::vector<std::string> args, std::string* output) {
  std::ostringstream out;
  std::string region;
  bool wait = false;
  std::int64_t n = 0;
  FlagSet set("x", out);
  set.add("region", &region, "AWS region");
  set.add("wait", &wait, "wait");
  set.add("n", &n, "count");
  try {
    set.parse(args);
  } catch (const FlagExit& e) {
    *output = out.str();
    return e.status;
  }
  return -1;
}

TEST(Flags, Syntax) {
  auto p = parse(
      {"--region", "eu-west-1", "-volume-size=40", "--wait", "-timeout=90s", "x", "-wait=false"});
  EXPECT_EQ(p.region, "eu-west-1");
  EXPECT_EQ(p.size, 40);
  EXPECT_TRUE(p.wait);
  EXPECT_EQ(p.timeout, 90s);
  EXPECT_EQ(p.rest, (std::vector<std::string>{"x", "-wait=false"}));
}

TEST(Flags, StopsAtDoubleDashAndLoneDash) {
  EXPECT_EQ(parse({"--", "-wait"}).rest, std::vector<std::string>{"-wait"});
  auto p = parse({"-", "-wait"});
  EXPECT_FALSE(p.wait);
  EXPECT_EQ(p.rest, (std::vector<std::string>{"-", "-wait"}));
}

TEST(Flags, AroundAnOperand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rest;
    bool wait;
  } cases[] = {
      {{"-wait", "id"}, {"id"}, true},
      {{"id", "-wait"}, {"id"}, true},
      {{"id", "--", "-wait"}, {"id", "-wait"}, false},
      {{"id", "x", "-wait"}, {"id", "x", "-wait"}, false},
      {{"id", "-wait", "x"}, {"id", "x"}, true},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args, true);
    EXPECT_EQ(p.rest, c.rest) << c.args.back();
    EXPECT_EQ(p.wait, c.wait) << c.args.back();
  }
}

TEST(Flags, WasSetEvenToTheDefault) {
  EXPECT_FALSE(parse({"-wait", "id"}).regionSet);
  EXPECT_TRUE(parse({"-region=ap-northeast-2"}).regionSet);
  // Set before the operand, and not undone by the second pass after it.
  EXPECT_TRUE(parse({"-region", "eu-west-1", "id", "-wait"}, true).regionSet);
  EXPECT_TRUE(parse({"id", "-region", "eu-west-1"}, true).regionSet);
}

TEST(Flags, SwitchValues) {
  for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    EXPECT_TRUE(parse({std::string("-wait=") + yes}).wait) << yes;
  }
  for (const char* no : {"0", "f", "false", "FALSE", "False"}) {
    EXPECT_FALSE(parse({"-wait", std::string("-wait=") + no}).wait) << no;
  }
  // A switch never takes the next argument as its value.
  EXPECT_EQ(parse({"-wait", "false"}).rest, std::vector<std::string>{"false"});
}

TEST(Flags, Numbers) {
  EXPECT_EQ(parse({"-volume-size", "-5"}).size, -5);
  EXPECT_EQ(parse({"-volume-size", "+7"}).size, 7);
  EXPECT_EQ(parse({"-volume-size", "-9223372036854775808"}).size, INT64_MIN);
  std::string out;
  for (const char* bad : {"0x10", "1_000", "", "+-1", "1e3"}) {
    EXPECT_EQ(exitStatus({"-n", bad}, &out), 2) << bad;
    EXPECT_EQ(out.substr(0, out.find('\n')),
              std::string("invalid value \"") + bad + "\" for flag -n: parse error");
  }
  EXPECT_EQ(exitStatus({"-n=9223372036854775808"}, &out), 2);
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "invalid value \"9223372036854775808\" for flag -n: value out of range");
}

TEST(Flags, HelpAndErrors) {
  std::string out;
  const std::string usage =
      "Usage of x:\n"
      "  -n int\n    \tcount\n"
      "  -region string\n    \tAWS region\n"
      "  -wait\n    \twait\n";
  for (const char* help : {"-h", "--help", "-help"}) {
    EXPECT_EQ(exitStatus({help}, &out), 0);
    EXPECT_EQ(out, usage);
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus=1"}, "flag provided but not defined: -bogus"},
      // The nearest flag, written as the typo was.
      {{"--regoin", "eu-west-1"}, "flag provided but not defined: -regoin\ndid you mean --region?"},
      {{"-wiat"}, "flag provided but not defined: -wiat\ndid you mean -wait?"},
      {{"-region"}, "flag needs an argument: -region"},
      {{"-wait=yes"}, "invalid boolean value \"yes\" for -wait: parse error"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exitStatus(c.args, &out), 2);
    EXPECT_EQ(out, c.message + "\n" + usage);
  }
}

TEST(Flags, DefaultsShownUnlessZero) {
  std::ostringstream out;
  std::string text = "a \"b\"";
  std::string zeroText = "0";
  bool on = true;
  std::int64_t zero = 0;
  Duration timeout = 12min;
  FlagSet set("d", out);
  set.add("text", &text, "t");
  set.add("zero-text", &zeroText, "z");
  set.add("on", &on, "o");
  set.add("zero", &zero, "n");
  set.add("timeout", &timeout, "d");
  set.printUsage();
  EXPECT_EQ(out.str(),
            "Usage of d:\n"
            "  -on\n    \to (default true)\n"
            "  -text string\n    \tt (default \"a \\\"b\\\"\")\n"
            "  -timeout duration\n    \td (default 12m0s)\n"
            "  -zero int\n    \tn\n"
            "  -zero-text string\n    \tz (default \"0\")\n");
}

TEST(Flags, ReaderOfItsOwnSyntax) {
  std::ostringstream out;
  std::string got;
  FlagSet set("r", out);
  set.add("ttl",
          FlagReader{"duration",
                     [&got](const std::string& text) {
                       if (text == "bad") throw Error("parse error");
                       got = text;
                     }},
          "t");
  set.printUsage();
  EXPECT_EQ(out.str(), "Usage of r:\n  -ttl duration\n    \tt\n");
  set.parse({"--ttl=7d"});
  EXPECT_EQ(got, "7d");
  out.str("");
  EXPECT_THROW(set.parse({"-ttl", "bad"}), FlagExit);
  EXPECT_TRUE(out.str().starts_with("invalid value \"bad\" for flag -ttl: parse error\n"));
}

TEST(Flags, TextFlagWithACheck) {
  std::ostringstream out;
  std::string region = "ap-northeast-2";
  FlagSet set("c", out);
  set.add("region", &region, "AWS region", [](const std::string& text) {
    if (text != "eu-west-1") throw Error("want eu-west-1");
  });
  set.printUsage();
  EXPECT_EQ(out.str(),
            "Usage of c:\n  -region string\n    \tAWS region (default \"ap-northeast-2\")\n");
  set.parse({"--region=eu-west-1"});
  EXPECT_EQ(region, "eu-west-1");
  out.str("");
  EXPECT_THROW(set.parse({"-region", "eu-central"}), FlagExit);
  EXPECT_TRUE(
      out.str().starts_with("invalid value \"eu-central\" for flag -region: want eu-west-1\n"
                            "Usage of c:\n"));
  EXPECT_EQ(region, "eu-west-1");
}

}  // namespace
}  // namespace vorn
