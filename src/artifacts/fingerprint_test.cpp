#include "artifacts/fingerprint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "artifacts/credentials_json.h"
#include "artifacts/record_json.h"
#include "artifacts/sheet.h"
#include "artifacts/singbox.h"
#include "artifacts/test_fixture.h"
#include "base/error.h"

namespace vorn {
namespace {

using nlohmann::json;

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Each accepted name reaches the links, the sing-box file, the sheet and the
// JSON, and changes nothing else of them.
TEST(Fingerprint, EveryAcceptedNameReachesEachClientArtifactAndNothingElse) {
  Deployment chrome = vorn::testing::fixtureDeployment();
  ClientParams defaults = chrome.Params();
  std::string chromeSheet = CredentialsText(defaults, chrome);
  std::string chromeSingBox = SingBoxConfig(defaults);
  for (std::string_view name : fingerprints) {
    SCOPED_TRACE(name);
    Deployment d = chrome;
    d.Fingerprint = recordedFingerprint(name);
    ClientParams p = d.Params();
    EXPECT_EQ(p.Fingerprint, name);
    std::string fp = "&fp=" + std::string(name) + "&";
    EXPECT_NE(phoneLink(p).find(fp), std::string::npos) << phoneLink(p);
    EXPECT_NE(laptopLink(p).find(fp), std::string::npos) << laptopLink(p);
    EXPECT_EQ(hysteria2Link(p), hysteria2Link(defaults));

    std::string singBox = SingBoxConfig(p);
    EXPECT_EQ(json::parse(singBox)["outbounds"][1]["tls"]["utls"]["fingerprint"], name);
    EXPECT_EQ(singBox, replaced(chromeSingBox, R"("fingerprint": "chrome")",
                                R"("fingerprint": ")" + std::string(name) + "\""));

    std::string sheet = CredentialsText(p, d);
    std::string expected = replaced(chromeSheet, "&fp=chrome&", fp);
    expected = replaced(expected, "Fingerprint ........ chrome",
                        "Fingerprint ........ " + std::string(name));
    EXPECT_EQ(sheet, expected);

    EXPECT_EQ(json::parse(CredentialsJSON(p, d, std::nullopt))["vless_reality"]["fingerprint"],
              name);
  }
}

TEST(Fingerprint, OtherNamesAreRefusedWithTheList) {
  for (const char* name : {"", "Chrome", "opera", "chrome ", "randomized360"}) {
    SCOPED_TRACE(name);
    try {
      checkFingerprint(name);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(),
                "want one of chrome, firefox, safari, ios, android, edge, 360, qq, random, "
                "randomized");
    }
  }
}

// A default record stays as it was; another name is kept and read back.
TEST(Fingerprint, TheRecordKeepsOnlyANameOtherThanTheDefault) {
  Deployment d = vorn::testing::fixtureDeployment();
  d.Fingerprint = recordedFingerprint("chrome");
  EXPECT_EQ(encodeDeployment(d), vorn::testing::readTestdata("record.json"));
  d.Fingerprint = recordedFingerprint("randomized");
  std::string text = encodeDeployment(d);
  EXPECT_NE(text.find("\"sni\": \"www.microsoft.com\",\n  \"fingerprint\": \"randomized\",\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(decodeDeployment(text).Params().Fingerprint, "randomized");
  EXPECT_EQ(decodeDeployment(vorn::testing::readTestdata("record.json")).Params().Fingerprint,
            "chrome");
  // A name from an edited file reaches no link, file or terminal.
  d.Fingerprint = "chrome\x1b[2J";
  try {
    d.Params();
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(),
              "deployment 3f9a0c1e has an unknown fingerprint \"chrome\\x1b[2J\": want one of "
              "chrome, firefox, safari, ios, android, edge, 360, qq, random, randomized");
  }
}

}  // namespace
}  // namespace vorn
