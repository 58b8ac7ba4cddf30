#include "ui/launch_text.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

const std::string optInNote =
    "\n\nNote: this region must be enabled in your AWS account first,\n"
    "otherwise the launch will fail.";
const std::string countryWarning =
    "\n\nWarning: this region is in the country you appear to be in,\n"
    "so it will not get you out of that network.";

std::string question(std::string_view code, std::optional<Location> loc,
                     const std::string& cost = "about $1.00/month") {
  return launchConfirmText(*RegionByCode(code), DefaultLaunchOptions(), loc, cost);
}

TEST(LaunchConfirm, DefaultsWithTheNoteAndWarningThatApply) {
  std::string base =
      "Launch a proxy server?\n\nRegion:   {} ({})\nSize:     c7g.large\nDisk:     30 GiB\n\n"
      "cost: about $1.00/month\n\nThis creates billable AWS resources.";
  auto expected = [&](const char* code, const char* city, const std::string& tail) {
    std::string text = base;
    text.replace(text.find("{} ({})"), 7, std::string(code) + " (" + city + ")");
    return text + tail;
  };
  Location seoul{"kr", "Seoul", 37.5, 127};  // countries match without regard to case
  Location capeTown{"ZA", "Cape Town", -33.9, 18.4};
  EXPECT_EQ(question("eu-west-1", seoul), expected("eu-west-1", "Ireland", ""));
  EXPECT_EQ(question("ap-northeast-2", seoul), expected("ap-northeast-2", "Seoul", countryWarning));
  EXPECT_EQ(question("af-south-1", std::nullopt), expected("af-south-1", "Cape Town", optInNote));
  EXPECT_EQ(question("af-south-1", capeTown),
            expected("af-south-1", "Cape Town", optInNote + countryWarning));
  // A reason from AWS shows literally.
  EXPECT_NE(question("eu-west-1", std::nullopt, "price unknown ([red]\x1b)")
                .find("\ncost: price unknown ([red[]\\x1b)\n"),
            std::string::npos);
}

TEST(ResultText, TheSheetShowsLiterallyBetweenOurOwnTags) {
  std::string text =
      resultText("server [2001:db8::1]:443\n[green] stays\n", "/h/[x]/creds.txt", "/h/sb\x1b.json");
  EXPECT_EQ(text,
            "[green]The server is up. It finishes installing itself over the next\n"
            "few minutes, then the links below will work.[white]\n\n"
            "server [2001:db8::1[]:443\n[green[] stays\n"
            "\n[darkgray]Saved to:[white]\n  /h/[x[]/creds.txt\n  /h/sb\\x1b.json\n");
}

}  // namespace
}  // namespace vorn
