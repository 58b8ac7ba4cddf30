#include "artifacts/sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <gtest/gtest.h>

#include "artifacts/singbox.h"
#include "artifacts/test_fixture.h"
#include "base/error.h"
#include "base/files.h"
#include "settings.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with a newline";
  return lines;
}

std::string withBuildSettings(std::string text) {
  auto replace = [&](std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace("https://brew.sh", settings::packageManagerURL);
  replace("https://github.com/vorn-dev/vorn", settings::productURL);
  return text;
}

TEST(CredentialsText, MatchesTheGoldenFile) {
  Deployment d = testing::fixtureDeployment();
  EXPECT_EQ(CredentialsText(d.Params(), d), withBuildSettings(testing::readTestdata("sheet.txt")));
}

// The subscription and the import link come first, the CDN link after the
// direct ones, with what CloudFront can see.
TEST(CredentialsText, ACdnRouteMatchesItsGoldenFile) {
  Deployment d = testing::fixtureCdnDeployment();
  EXPECT_EQ(CredentialsText(d.Params(), d),
            withBuildSettings(testing::readTestdata("sheet-cdn.txt")));
}

// Its own section after the direct links, with the apps that speak it, and
// its values by hand; with a CDN route, its link through the distribution too.
TEST(CredentialsText, AnXHTTPInboundMatchesItsGoldenFiles) {
  for (const auto& [d, golden] :
       {std::pair{testing::fixtureXHTTPDeployment(), "sheet-xhttp.txt"},
        std::pair{testing::withXHTTP(testing::fixtureCdnDeployment()), "sheet-cdn-xhttp.txt"}}) {
    EXPECT_EQ(CredentialsText(d.Params(), d), withBuildSettings(testing::readTestdata(golden)))
        << golden;
  }
}

TEST(CredentialsText, ACdnRouteNotMadeYetNamesTheCommandThatMakesIt) {
  Deployment plain = testing::fixtureDeployment();
  Deployment d = testing::fixtureCdnDeployment();
  d.Cdn = CdnRoute{};
  std::vector<std::string> lines = linesOf(CredentialsText(d.Params(), d));
  // The plain sheet, with one block before the links.
  std::vector<std::string> block(lines.begin() + 6, lines.begin() + 14);
  EXPECT_EQ(block, (std::vector<std::string>{
                       std::string(50, '-'), "CDN ROUTE  - not made yet", std::string(50, '-'), "",
                       "CloudFront has not made this server's distribution, so there is no",
                       "subscription or CDN link yet; the direct links below work.",
                       "Create it with:  vorn cdn 3f9a0c1e", ""}));
  lines.erase(lines.begin() + 6, lines.begin() + 14);
  EXPECT_EQ(lines, linesOf(CredentialsText(plain.Params(), plain)));
}

TEST(CredentialsText, ChoosesTheSSHLines) {
  Deployment d = testing::fixtureDeployment();
  auto sshLines = [&](const Deployment& record) {
    auto lines = linesOf(CredentialsText(record.Params(), record));
    // Between the "SSH" heading and the empty line before the log path.
    auto first = std::find(lines.begin(), lines.end(), "SSH") + 2;
    return std::vector<std::string>(first, std::find(first, lines.end(), ""));
  };
  EXPECT_EQ(sshLines(d),
            (std::vector<std::string>{
                "  ssh -i /home/operator/.vorn/vorn-3f9a0c1e.pem ubuntu@203.0.113.7",
                "  ssh -D 1080 -N -C -p 8443 -i /home/operator/.vorn/vorn-3f9a0c1e.pem "
                "ubuntu@203.0.113.7"}));
  // A HOME with a space must still give lines a shell runs as written.
  d.KeyPath = "/Users/Jo Doe/.vorn/vorn-3f9a0c1e.pem";
  EXPECT_EQ(sshLines(d),
            (std::vector<std::string>{
                "  ssh -i '/Users/Jo Doe/.vorn/vorn-3f9a0c1e.pem' ubuntu@203.0.113.7",
                "  ssh -D 1080 -N -C -p 8443 -i '/Users/Jo Doe/.vorn/vorn-3f9a0c1e.pem' "
                "ubuntu@203.0.113.7"}));
  d.KeyPath.clear();
  d.KeyName = "laptop";
  EXPECT_EQ(sshLines(d), std::vector<std::string>{"  ssh -i <your laptop key> ubuntu@203.0.113.7"});
  d.KeyName.clear();
  EXPECT_EQ(sshLines(d),
            std::vector<std::string>{
                "  (no key pair was attached to this instance: it cannot be changed)"});
  EXPECT_EQ(linesOf(CredentialsText(d.Params(), d)).size(), 91u);
}

TEST(CredentialsText, ShowsTheZoneOfTheCreationTime) {
  Deployment d = testing::fixtureDeployment();
  d.CreatedAt = {1714979289, 999999999, 2 * 3600};
  EXPECT_EQ(linesOf(CredentialsText(d.Params(), d))[3], " created 2024-05-06T09:08:09+02:00");
}

TEST(CredentialsText, AnExpiryAddsOneHeaderLine) {
  Deployment d = testing::fixtureDeployment();
  d.ExpiresAt = Timestamp{Timestamp::now().unixSeconds + 3 * 3600 + 90};
  std::vector<std::string> lines = linesOf(CredentialsText(d.Params(), d));
  std::string expires = "expires " + formatRFC3339(*d.ExpiresAt);
  EXPECT_EQ(lines[4], " " + expires + " (in 3h2m)");
  EXPECT_EQ(lines[5], std::string(69, '='));
  d.ExpiresAt.reset();
  EXPECT_EQ(linesOf(CredentialsText(d.Params(), d)).size() + 1, lines.size());
}

TEST(CredentialsText, AHoppingServerShowsItsRangeInTheHysteriaBlock) {
  Deployment d = testing::fixtureDeployment();
  std::vector<std::string> plain = linesOf(CredentialsText(d.Params(), d));
  d.HopPorts = PortRange{20000, 40000};
  std::vector<std::string> lines = linesOf(CredentialsText(d.Params(), d));
  // The same sheet, but for the heading, the link, the apps that refuse such a
  // link and one more parameter line.
  auto heading = std::find(plain.begin(), plain.end(),
                           "2) HYSTERIA2  (UDP 443)  - fallback, much faster on lossy links");
  auto link =
      std::find(plain.begin(), plain.end(), hysteria2Link(testing::fixtureDeployment().Params()));
  auto pin = std::find_if(plain.begin(), plain.end(),
                          [](const std::string& l) { return l.starts_with("  pinSHA256 "); });
  ASSERT_TRUE(heading != plain.end() && link != plain.end() && pin != plain.end());
  *heading = "2) HYSTERIA2  (UDP 443 + 20000-40000)  - fallback, much faster on lossy links";
  *link = hysteria2Link(d.Params());
  plain.insert(pin + 1, "  Port hopping ....... 20000-40000 (UDP, to 443; hop every 30s)");
  auto advice = std::find(plain.begin(), plain.end(),
                          "  Add the HYSTERIA2 link as well, to switch to when VLESS is blocked.");
  ASSERT_TRUE(advice != plain.end());
  plain.insert(advice + 1, "  (v2rayNG and v2rayN refuse a HYSTERIA2 link with a port range.)");
  EXPECT_EQ(lines, plain);
}

TEST(CredentialsText, ATrafficCapAddsOneHeaderLineAfterTheExpiry) {
  Deployment d = testing::fixtureDeployment();
  std::vector<std::string> without = linesOf(CredentialsText(d.Params(), d));
  d.MaxTrafficBytes = std::int64_t{500} << 30;
  std::vector<std::string> lines = linesOf(CredentialsText(d.Params(), d));
  EXPECT_EQ(lines[4], " traffic cap 500GiB/month");
  lines.erase(lines.begin() + 4);
  EXPECT_EQ(lines, without);
  d.ExpiresAt = Timestamp{Timestamp::now().unixSeconds + 3600};
  lines = linesOf(CredentialsText(d.Params(), d));
  EXPECT_TRUE(lines[4].starts_with(" expires ")) << lines[4];
  EXPECT_EQ(lines[5], " traffic cap 500GiB/month");
}

TEST(ExpiryText, TimeLeftToTheNearestMinute) {
  Timestamp expiry{1800000000};
  struct Case {
    std::int64_t secondsBefore;
    const char* left;
  } cases[] = {{30 * 24 * 3600, "(in 720h0m)"},
               {3600 + 29, "(in 1h0m)"},
               {3600 - 31, "(in 59m)"},
               {600, "(in 10m)"},
               {1, "(in 0s)"},
               {0, "(passed)"},
               {-3600, "(passed)"}};
  // The latest time a record can hold, from now: more hours than nanoseconds count.
  EXPECT_EQ(expiryText(Timestamp{253402300799}, Timestamp{1800000000}),
            "expires 9999-12-31T23:59:59Z (in 69889528h0m)");
  for (const Case& c : cases) {
    EXPECT_EQ(expiryText(expiry, Timestamp{expiry.unixSeconds - c.secondsBefore}),
              std::string("expires 2027-01-15T08:00:00Z ") + c.left)
        << c.secondsBefore;
  }
}

using testing::fileMode;

class WriteArtifactsTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  std::string root = temp.path();
  testing::ScopedHome home{root};
};

TEST_F(WriteArtifactsTest, WritesBothFilesIntoANewDirectory) {
  Deployment d = testing::fixtureDeployment();
  auto paths = WriteArtifacts(d, root + "/out//nested/../dir/");
  EXPECT_EQ(paths.credPath, root + "/out/dir/proxy-credentials-3f9a0c1e.txt");
  EXPECT_EQ(paths.singboxPath, root + "/out/dir/sing-box-3f9a0c1e.json");
  EXPECT_EQ(fileMode(root + "/out"), 0700);
  EXPECT_EQ(fileMode(root + "/out/dir"), 0700);
  EXPECT_EQ(fileMode(paths.credPath), 0600);
  EXPECT_EQ(fileMode(paths.singboxPath), 0600);
  EXPECT_EQ(readFileIfExists(paths.credPath, mebibyte), CredentialsText(d.Params(), d));
  EXPECT_EQ(readFileIfExists(paths.singboxPath, mebibyte), SingBoxConfig(d.Params()) + "\n");
  // The sheet tells the user to run the file it was written beside.
  EXPECT_NE(
      readFileIfExists(paths.credPath, mebibyte)->find("sing-box run -c sing-box-3f9a0c1e.json"),
      std::string::npos);
}

TEST_F(WriteArtifactsTest, DefaultsToTheStateDirectory) {
  auto paths = WriteArtifacts(testing::fixtureDeployment(), "");
  EXPECT_EQ(paths.credPath, root + "/.vorn/proxy-credentials-3f9a0c1e.txt");
  EXPECT_EQ(paths.singboxPath, root + "/.vorn/sing-box-3f9a0c1e.json");
  EXPECT_EQ(fileMode(root + "/.vorn"), 0700);
}

TEST_F(WriteArtifactsTest, RefusesARecordWithoutSecretsBeforeWritingAnything) {
  Deployment d = testing::fixturePendingDeployment();
  try {
    WriteArtifacts(d, root + "/out");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "deployment 3f9a0c1e has no stored credentials");
  }
  EXPECT_TRUE(pathMissing(root + "/out"));
}

TEST_F(WriteArtifactsTest, ReportsTheFileItCouldNotWrite) {
  Deployment d = testing::fixtureDeployment();
  makeDirs(root + "/out/sing-box-3f9a0c1e.json", 0700);
  try {
    WriteArtifacts(d, root + "/out");
    FAIL() << "no error";
  } catch (const Error& e) {
    std::string path = root + "/out/sing-box-3f9a0c1e.json";
    EXPECT_EQ(e.message(), "write " + path + ": " + path + " is not a regular file");
  }
  EXPECT_FALSE(pathMissing(root + "/out/proxy-credentials-3f9a0c1e.txt"));
}

TEST_F(WriteArtifactsTest, NeitherAnOldModeNorASymlinkDecidesWhereSecretsGo) {
  std::string out = root + "/out";
  std::string sheet = out + "/proxy-credentials-3f9a0c1e.txt";
  std::string client = out + "/sing-box-3f9a0c1e.json";
  std::string elsewhere = temp.write("elsewhere.json", "untouched");
  makeDirs(out, 0700);
  ASSERT_EQ(::close(::open(sheet.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  ASSERT_EQ(::chmod(sheet.c_str(), 0644), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), client.c_str()), 0);

  WriteArtifacts(testing::fixtureDeployment(), out);
  EXPECT_EQ(fileMode(sheet), 0600);
  EXPECT_EQ(fileMode(client), 0600);
  EXPECT_EQ(readFileIfExists(elsewhere, mebibyte), "untouched");
}

}  // namespace
}  // namespace vorn
