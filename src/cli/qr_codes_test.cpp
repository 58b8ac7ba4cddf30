#include "cli/qr_codes.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "artifacts/cdn_clients.h"
#include "artifacts/qr.h"
#include "artifacts/test_fixture.h"

namespace vorn {
namespace {

std::string printed(QRCodes codes, const Deployment& d = testing::fixtureDeployment()) {
  std::ostringstream out;
  printQRCodes(out, d.Params(), d.ID, codes);
  return out.str();
}

// Each "LABEL:" line with the code lines under it.
std::vector<std::pair<std::string, std::vector<std::string>>> codesOf(const std::string& text) {
  std::vector<std::pair<std::string, std::vector<std::string>>> codes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with(":")) {
      codes.push_back({line.substr(0, line.size() - 1), {}});
    } else if (!codes.empty() && !line.empty()) {
      codes.back().second.push_back(line);
    }
  }
  return codes;
}

// Characters, not bytes: each block is three bytes of UTF-8.
std::size_t columns(const std::string& line) {
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

TEST(PrintQRCodes, ACdnRoutePutsCodesThatFitATerminalFirst) {
  Deployment d = testing::fixtureCdnDeployment();
  auto codes = codesOf(printed(QRCodes::plain, d));
  std::vector<std::string> labels;
  for (const auto& [label, lines] : codes) labels.push_back(label);
  EXPECT_EQ(labels, (std::vector<std::string>{"SUBSCRIPTION", "SING-BOX IMPORT LINK", "PHONE",
                                              "LAPTOP", "HYSTERIA2", "CDN"}));
  // With its label, each of the first two fits 80 x 24; the import link only
  // in the smaller form, which the end-to-end tests scan back.
  for (int i : {0, 1}) {
    const auto& [label, lines] = codes[static_cast<std::size_t>(i)];
    EXPECT_LE(lines.size() + 1, 24u) << label;
    EXPECT_LE(columns(lines.front()), 80u) << label;
  }
  std::string standard = HalfBlockText(EncodeQR(cdnClientLinks(d.Params(), d.ID).importLink));
  EXPECT_GT(std::count(standard.begin(), standard.end(), '\n'), 23);
  EXPECT_EQ(codes[2].second, codesOf(printed(QRCodes::plain))[0].second) << "PHONE as before";
}

std::vector<std::string> labelsOf(const std::string& text) {
  std::vector<std::string> labels;
  for (const auto& [label, lines] : codesOf(text)) labels.push_back(label);
  return labels;
}

// After the direct links' codes; its CDN link's after the CDN one.
TEST(PrintQRCodes, AnXHTTPInboundAddsItsCodesAfterTheOthers) {
  Deployment d = testing::fixtureXHTTPDeployment();
  auto codes = codesOf(printed(QRCodes::plain, d));
  EXPECT_EQ(labelsOf(printed(QRCodes::plain, d)),
            (std::vector<std::string>{"PHONE", "LAPTOP", "HYSTERIA2", "XHTTP"}));
  std::string xhttp;
  for (const std::string& line : codes[3].second) xhttp += line + "\n";
  EXPECT_EQ(xhttp, HalfBlockText(EncodeQR(xhttpLink(d.Params()))));
  EXPECT_EQ(labelsOf(printed(QRCodes::plain, testing::withXHTTP(testing::fixtureCdnDeployment()))),
            (std::vector<std::string>{"SUBSCRIPTION", "SING-BOX IMPORT LINK", "PHONE", "LAPTOP",
                                      "HYSTERIA2", "XHTTP", "CDN", "CDN XHTTP"}));
}

TEST(PrintQRCodes, PaintsOnlyTheCodeLines) {
  EXPECT_EQ(printed(QRCodes::off), "");
  std::string plain = printed(QRCodes::plain);
  std::string painted = printed(QRCodes::painted);
  // Without its colours the painted text is the plain one, and every code
  // line is painted whole, so no line leaves the terminal's colours changed.
  EXPECT_EQ(std::regex_replace(painted, std::regex("\x1b\\[(30;47|0)m"), ""), plain);
  std::istringstream lines(painted);
  int paintedLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find('\x1b') == std::string::npos) continue;
    EXPECT_TRUE(line.starts_with("\x1b[30;47m") && line.ends_with("\x1b[0m")) << line;
    ++paintedLines;
  }
  EXPECT_GT(paintedLines, 3 * 10);
}

}  // namespace
}  // namespace vorn
