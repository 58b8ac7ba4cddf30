#include "launch/provision_report.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Lines = std::vector<std::string>;

TEST(CleanConsole, RemovesEscapesAndMakesControlsSafe) {
  struct Case {
    const char* name;
    std::string raw;
    Lines want;
  };
  const Case cases[] = {
      {"colours", "\x1b[1;36m==> Health checks\x1b[0m\r\n", {"==> Health checks"}},
      {"cursor moves and erase", "a\x1b[2J\x1b[H\x1b[?25lb\x1b[K", {"ab"}},
      {"title by OSC ending in BEL", "x\x1b]0;owned\x07y", {"xy"}},
      {"hyperlink by OSC ending in ST", "\x1b]8;;http://e.test\x1b\\link\x1b]8;;\x1b\\", {"link"}},
      {"DCS string", "a\x1bP1$r0m\x1b\\b", {"ab"}},
      {"charset and keypad forms",
       "\x1b(Bx\x1b=y\x1b"
       "7z",
       {"xyz"}},
      {"unterminated OSC ends with its line", "a\x1b]0;tit\nle", {"a", "le"}},
      {"lone ESC at the end", "a\x1b", {"a"}},
      {"progress rewritten by CR", "get 10%\rget 55%\rget 100%\r\n", {"get 100%"}},
      {"other controls escaped, tabs kept", "a\bb\x7f\tc\x9b", {"a\\x08b\\x7f\tc\\x9b"}},
      {"C1 and bidi controls", "a\u009b2Jb\u202e", {"a\\u009b2Jb\\u202e"}},
      {"no trailing newline", "one\ntwo", {"one", "two"}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanConsole(c.raw), c.want) << c.name;
  }
}

TEST(ProvisionReport, LatestMarkerGivesTheSummary) {
  const std::string none =
      "provisioning: no report yet (the console is updated every few minutes on some instance "
      "types)";
  struct Case {
    const char* name;
    Lines lines;
    ProvisionReport::State state;
    std::string summary;
  };
  using S = ProvisionReport::State;
  const Case cases[] = {
      {"nothing yet", {"[    0.000000] Linux version 6.8.0", "cloud-init: running"}, S::None, none},
      {"a step",
       {"vorn-provision: step 1/9 checking the system",
        "vorn-provision: step 2/9 installing packages", "apt output"},
       S::Step,
       "provisioning: step 2/9 installing packages"},
      {"after the journal's prefix",
       {"[   31.502416] cloud-init[1203]: vorn-provision: step 3/9 finding the public address"},
       S::Step,
       "provisioning: step 3/9 finding the public address"},
      {"ready",
       {"vorn-provision: step 9/9 writing client files", "vorn-provision: ready"},
       S::Ready,
       "provisioning: ready"},
      {"failed, with the output below",
       {"vorn-provision: step 4/9 downloading Xray-core and Hysteria",
        "vorn-provision: failed at step 4/9 downloading Xray-core and Hysteria: Xray download "
        "failed",
        "curl: (22) The requested URL returned error: 404", "[x] Xray download failed"},
       S::Failed,
       "provisioning: failed at step 4/9 downloading Xray-core and Hysteria: Xray download failed"},
      {"lines that only look like markers",
       {"vorn-provision: step 1/9 checking the system", "vorn-provision: readyish",
        "vorn-provision: step x/9 nothing", "vorn-provision: failed"},
       S::Step,
       "provisioning: step 1/9 checking the system"},
      {"only at the start of a line",
       {"vorn-provision: step 1/9 checking the system", "x vorn-provision: ready",
        "[   31.5] echo vorn-provision: failed at step 1/9 x: y",
        "cloud-init vorn-provision: ready", "[x] vorn-provision: ready"},
       S::Step,
       "provisioning: step 1/9 checking the system"},
      {"after a time stamp alone",
       {"[  120.000001] vorn-provision: ready"},
       S::Ready,
       "provisioning: ready"},
      {"coloured, as cleaned",
       cleanConsole("vorn-provision: \x1b[32mready\x1b[0m\r\n\x1b[0;32m[  OK  ] Started x.\r\n"),
       S::Ready, "provisioning: ready"},
  };
  for (const Case& c : cases) {
    ProvisionReport report = readProvisionReport(c.lines);
    EXPECT_EQ(report.state, c.state) << c.name;
    EXPECT_EQ(report.summary(), c.summary) << c.name;
  }
}

TEST(ProvisionReport, AMarkerOfAnyLengthIsReadAndCut) {
  const std::string tail = "step 1/9 " + std::string(200000, 'x');
  const std::string escaped = "failed at step 1/9 " + cleanConsole(std::string(60000, '\xff'))[0];
  const std::string prefix = "vorn-provision: ";
  for (const std::string& marker : {tail, escaped}) {
    ProvisionReport report = readProvisionReport(Lines{prefix + marker});
    EXPECT_NE(report.state, ProvisionReport::State::None);
    EXPECT_EQ(report.marker, marker.substr(0, maxMarkerBytes) + "...");
  }
  // A name of a writer that never ends in "[pid]: ".
  EXPECT_EQ(readProvisionReport(Lines{std::string(200000, 'a') + "[123"}).state,
            ProvisionReport::State::None);
}

TEST(ConsoleSummary, AddsTheLatestTrafficLine) {
  const Lines capped = {
      "vorn-provision: ready",
      "[ 6001.2] vorn-traffic[812]: vorn-traffic: 90% of 1TB used",
      "echo vorn-traffic: cap 1TB reached, stopping",  // not at the start: not a line of the meter
      "[ 7001.7] vorn-traffic[907]: vorn-traffic: cap 1TB reached, stopping",
      "[ 7002.0] systemd[1]: Stopping session-1.scope",
  };
  EXPECT_EQ(consoleSummary(capped), "provisioning: ready\ntraffic: cap 1TB reached, stopping");
  const Lines warned(capped.begin(), capped.begin() + 3);
  EXPECT_EQ(consoleSummary(warned), "provisioning: ready\ntraffic: 90% of 1TB used");
  EXPECT_EQ(consoleSummary(Lines(capped.begin(), capped.begin() + 1)), "provisioning: ready");
  EXPECT_EQ(*readTrafficLine(Lines{"vorn-traffic: " + std::string(600, 'x')}),
            "traffic: " + std::string(maxMarkerBytes, 'x') + "...");
}

TEST(TrafficCapReached, OnlyTheLatestMeterLineOfThisBootCounts) {
  const std::string banner = "[    0.000000] Linux version 6.8.0-1018-aws";
  const std::string stopping =
      "[ 7001.7] vorn-traffic[907]: vorn-traffic: cap 1TB reached, stopping";
  struct Case {
    const char* name;
    Lines console;
    bool want;
  };
  const Case cases[] = {
      {"cap reached", {banner, stopping}, true},
      {"no meter line", {banner, "vorn-provision: ready"}, false},
      {"below the cap", {banner, "vorn-traffic: 90% of 1TB used"}, false},
      {"a later line of the meter", {stopping, "vorn-traffic: 10% of 1TB used"}, false},
      {"not at the start of its line", {"echo vorn-traffic: cap 1TB reached, stopping"}, false},
      {"an earlier boot", {stopping, "reboot: Power down", banner, "cloud-init: running"}, false},
      {"no banner at all", {stopping}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(trafficCapReached(c.console), c.want) << c.name;
}

TEST(ConsoleSummary, AddsWhetherTheServerReachedItsCoverSite) {
  const Lines console = {
      "[  80.1] cloud-init[1203]: vorn-cover: unreachable www.example.com",
      "echo vorn-cover: reached www.example.com",  // not at the start
      "vorn-cover: seen www.example.com",          // no such report
      "vorn-provision: ready",
  };
  EXPECT_EQ(consoleSummary(console),
            "provisioning: ready\ncover site: www.example.com NOT reachable from the server: "
            "REALITY cannot pass strangers on to it, so its handshakes fail; launch again with "
            "another --sni");
  Lines again = console;
  again.push_back("vorn-cover: reached www.example.com");
  EXPECT_EQ(consoleSummary(again),
            "provisioning: ready\ncover site: www.example.com reached from the server");
  EXPECT_FALSE(readCoverSite(Lines(console.begin() + 1, console.end())));
}

TEST(ThisBoot, StartsAtTheLatestKernelBanner) {
  Lines console = {"[    0.000000] Linux version 6.8.0-1018-aws",
                   "vorn-provision: failed at step 2/9 x: y", "reboot: Power down",
                   "[    0.000000] Linux version 6.8.0-1018-aws (buildd@lcy02)",
                   "cloud-init: running"};
  EXPECT_EQ(std::vector(thisBoot(console).begin(), thisBoot(console).end()), lastLines(console, 2));
  EXPECT_EQ(readProvisionReport(thisBoot(console)).state, ProvisionReport::State::None);
  Lines noBanner = {"vorn-provision: ready"};
  EXPECT_EQ(thisBoot(noBanner).size(), 1u);
}

TEST(LastLines, CountsFromTheEnd) {
  Lines lines = {"a", "b", "c"};
  EXPECT_EQ(lastLines(lines, 2), (Lines{"b", "c"}));
  EXPECT_EQ(lastLines(lines, 5), lines);
  EXPECT_EQ(lastLines(lines, 0), lines);
}

}  // namespace
}  // namespace vorn
