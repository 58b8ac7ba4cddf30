#include "artifacts/state.h"

#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "artifacts/record_json.h"
#include "artifacts/sheet.h"
#include "artifacts/test_fixture.h"
#include "base/error.h"
#include "base/files.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using testing::fileMode;

std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

class StateTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  std::string home = temp.path();
  testing::ScopedHome scopedHome{home};
};

TEST_F(StateTest, StateDirPrefersVornAndFallsBackToAnEarlierInstallation) {
  EXPECT_EQ(StateDir(), home + "/.vorn");
  EXPECT_EQ(fileMode(home + "/.vorn"), 0700);

  testing::TempDir other;
  testing::ScopedHome otherHome(other.path());
  makeDirs(other / ".quillbox", 0755);
  EXPECT_EQ(StateDir(), other / ".quillbox");
  EXPECT_EQ(fileMode(other / ".quillbox"), 0700);
  EXPECT_TRUE(pathMissing(other / ".vorn"));

  makeDirs(other / ".vorn", 0755);
  EXPECT_EQ(StateDir(), other / ".vorn");
  EXPECT_EQ(fileMode(other / ".vorn"), 0700);
}

TEST_F(StateTest, StateDirIgnoresPlainFilesButNeverReplacesVorn) {
  replaceFile(home + "/.quillbox", "", 0600);
  EXPECT_EQ(StateDir(), home + "/.vorn");

  testing::TempDir other;
  testing::ScopedHome otherHome(other.path());
  replaceFile(other / ".vorn", "", 0600);
  makeDirs(other / ".quillbox", 0700);
  std::string vorn = other / ".vorn";
  EXPECT_EQ(messageOf([] { StateDir(); }),
            "create " + vorn + ": mkdir " + vorn + ": not a directory");

  testing::ScopedHome noHome("");
  EXPECT_EQ(messageOf([] { StateDir(); }), "locate home directory: $HOME is not defined");
}

// A ~/.vorn that leads to someone else's directory (a shared one, say) is
// refused, and the directory keeps its mode.
TEST_F(StateTest, StateDirOfAnotherUserIsAnError) {
  std::string shared = temp / "shared";
  makeDirs(shared, 0700);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  if (::chown(shared.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(::symlink(shared.c_str(), (home + "/.vorn").c_str()), 0);
  EXPECT_EQ(messageOf([] { StateDir(); }),
            "state directory " + home + "/.vorn is owned by another user");
  EXPECT_EQ(fileMode(shared), 01777);
}

TEST_F(StateTest, SaveWritesTheGoldenRecordPrivately) {
  testing::fixtureDeployment().Save();
  std::string path = home + "/.vorn/3f9a0c1e.json";
  EXPECT_EQ(readFileIfExists(path, mebibyte), testing::readTestdata("record.json"));
  EXPECT_EQ(fileMode(path), 0600);
  EXPECT_TRUE(pathMissing(path + ".tmp"));

  // The first save of a launch is replaced whole by the second.
  testing::fixturePendingDeployment().Save();
  EXPECT_EQ(readFileIfExists(path, mebibyte), testing::readTestdata("record-pending.json"));
}

TEST_F(StateTest, RecordsRoundTripToIdenticalBytes) {
  for (const char* golden : {"record.json", "record-pending.json"}) {
    Deployment loaded = decodeDeployment(testing::readTestdata(golden));
    EXPECT_EQ(encodeDeployment(loaded), testing::readTestdata(golden)) << golden;
  }
  testing::fixtureDeployment().Save();
  Deployment loaded = LoadDeployment("3f9a0c1e");
  EXPECT_EQ(*loaded.Secrets, *testing::fixtureSecrets());
  EXPECT_EQ(loaded.CreatedAt, testing::fixtureDeployment().CreatedAt);
  loaded.Save();
  EXPECT_EQ(readFileIfExists(home + "/.vorn/3f9a0c1e.json", mebibyte),
            testing::readTestdata("record.json"));
}

// What a newer version may add, at the front, in the middle, at the end and
// among the secrets, comes back where it was, nested values included.
TEST_F(StateTest, UnknownMembersSurviveARoundTrip) {
  auto insert = [](std::string text, const std::string& after, const std::string& member) {
    std::size_t at = text.find(after);
    EXPECT_NE(at, std::string::npos) << after;
    return text.insert(at + after.size(), member);
  };
  std::string golden = testing::readTestdata("record.json");
  std::string newer = insert(golden, "{\n", "  \"format\": 2,\n");
  newer = insert(newer, "\"sni\": \"www.microsoft.com\",\n",
                 "  \"ports\": {\n    \"tcp\": [\n      443,\n      8443\n    ],\n"
                 "    \"note\": \"a \\u003c b\"\n  },\n");
  newer = insert(newer, "\"hy2_obfs_password\": \"hJ5sA1uE6iO0pK9lM2nB4vC8\",\n",
                 "    \"wg_key\": \"k\",\n");
  newer.insert(newer.rfind("\n}"), ",\n  \"tunnel\": null");
  ASSERT_NE(newer, golden);
  Deployment loaded = decodeDeployment(newer);
  EXPECT_EQ(loaded.PublicIP, "203.0.113.7");
  EXPECT_EQ(encodeDeployment(loaded), newer);

  // Completing or re-addressing a record saves what it loaded.
  replaceFile(StateDir() + "/3f9a0c1e.json", newer, 0600);
  Deployment record = LoadDeployment("3f9a0c1e");
  record.PublicIP = "198.51.100.4";
  record.Save();
  EXPECT_EQ(readFileIfExists(home + "/.vorn/3f9a0c1e.json", mebibyte),
            newer.replace(newer.find("203.0.113.7"), 11, "198.51.100.4"));
}

TEST_F(StateTest, TheExpiryIsStoredOnlyWhenThereIsOne) {
  Deployment d = testing::fixtureDeployment();
  std::string without = encodeDeployment(d);
  EXPECT_EQ(without.find("expires_at"), std::string::npos);
  EXPECT_FALSE(decodeDeployment(without).ExpiresAt);
  d.ExpiresAt = Timestamp{1800000000};
  std::string with = encodeDeployment(d);
  EXPECT_NE(with.find(",\n  \"expires_at\": \"2027-01-15T08:00:00Z\",\n  \"secrets\": "),
            std::string::npos)
      << with;
  EXPECT_EQ(decodeDeployment(with).ExpiresAt, d.ExpiresAt);
  EXPECT_EQ(messageOf([] { decodeDeployment(R"({"expires_at": "soon"})"); }),
            "expires_at: not an RFC 3339 time");
}

TEST_F(StateTest, TheHoppingRangeIsStoredOnlyWhenThereIsOne) {
  Deployment d = testing::fixtureDeployment();
  EXPECT_EQ(encodeDeployment(d).find("hop_ports"), std::string::npos);
  d.HopPorts = PortRange{20000, 40000};
  std::string with = encodeDeployment(d);
  EXPECT_NE(with.find(",\n  \"hop_ports\": \"20000-40000\",\n  \"secrets\": "), std::string::npos)
      << with;
  Deployment back = decodeDeployment(with);
  EXPECT_EQ(back.HopPorts, d.HopPorts);
  EXPECT_EQ(back.Params().HopPorts, d.HopPorts);
  EXPECT_EQ(encodeDeployment(back), with);
  EXPECT_EQ(messageOf([] { decodeDeployment(R"({"hop_ports": "20000"})"); }),
            "hop_ports: want LOW-HIGH such as 20000-40000");
}

// A hand-edited member would reach the links, the client files or the
// terminal; the file is refused, naming the member.
TEST_F(StateTest, MembersThatReachTheClientsKeepTheFormVornWrites) {
  const char* fingerprints =
      "want one of chrome, firefox, safari, ios, android, edge, 360, qq, "
      "random, randomized";
  const char* hopBounds = "must lie within 1024-65535 and hold at least 100 ports";
  const char* address = "want an IPv4 address";
  for (const auto& [member, value, reason] : {
           std::tuple{"fingerprint", "Chrome", fingerprints},
           std::tuple{"hop_ports", "1-65535", hopBounds},
           std::tuple{"hop_ports", "20000-20098", hopBounds},
           std::tuple{"public_ip", "\\u001b]0;owned\\u0007203.0.113.7", address},
           std::tuple{"public_ip", "example.com", address},
           std::tuple{"public_ip", "2001:db8::1", address},
           std::tuple{"leaving_ip", "203.0.113.7 ", address},
       }) {
    std::string text = fmt::format(R"({{"{}": "{}"}})", member, value);
    EXPECT_EQ(messageOf([&] { decodeDeployment(text); }), std::string(member) + ": " + reason)
        << text;
  }
  Deployment d = decodeDeployment(
      R"({"fingerprint": "firefox", "hop_ports": "1024-1123", "public_ip": "203.0.113.7",
          "leaving_ip": ""})");
  EXPECT_EQ(d.Fingerprint, "firefox");
  EXPECT_EQ(d.HopPorts, (PortRange{1024, 1123}));
}

TEST_F(StateTest, TheTrafficCapIsStoredOnlyWhenThereIsOne) {
  Deployment d = testing::fixtureDeployment();
  EXPECT_EQ(encodeDeployment(d), testing::readTestdata("record.json"));
  d.ExpiresAt = Timestamp{1800000000};
  d.MaxTrafficBytes = (std::int64_t{1} << 53) + 1;  // whole bytes, beyond a double's reach
  std::string with = encodeDeployment(d);
  EXPECT_NE(with.find("\"expires_at\": \"2027-01-15T08:00:00Z\",\n"
                      "  \"max_traffic_bytes\": 9007199254740993,\n  \"secrets\": "),
            std::string::npos)
      << with;
  EXPECT_EQ(decodeDeployment(with).MaxTrafficBytes, d.MaxTrafficBytes);
  EXPECT_FALSE(decodeDeployment(testing::readTestdata("record.json")).MaxTrafficBytes);
  EXPECT_EQ(messageOf([] { decodeDeployment(R"({"max_traffic_bytes": "100GB"})"); }),
            "json: cannot unmarshal string into field max_traffic_bytes of type int64");
}

TEST_F(StateTest, TheCdnRouteIsStoredOnlyWhenThereIsOne) {
  Deployment d = testing::fixtureCdnDeployment();
  std::string with = encodeDeployment(d);
  EXPECT_NE(with.find("\"cdn\": {\n    \"distribution_id\": \"E2QWRUHEXAMPLE\",\n"
                      "    \"domain\": \"d111111abcdef8.cloudfront.net\"\n  },\n  \"secrets\""),
            std::string::npos)
      << with;
  EXPECT_NE(with.find("\"sub_path\": \"Ta6Rk1Wq8Zm3Xp5Vn0Lc9B\"\n"), std::string::npos) << with;
  Deployment back = decodeDeployment(with);
  EXPECT_EQ(back.Cdn, d.Cdn);
  EXPECT_EQ(*back.Secrets, *d.Secrets);
  EXPECT_EQ(back.Params().CdnDomain, "d111111abcdef8.cloudfront.net");
  EXPECT_EQ(encodeDeployment(back), with);
  EXPECT_FALSE(decodeDeployment(testing::readTestdata("record.json")).Cdn);
  EXPECT_FALSE(decodeDeployment(testing::readTestdata("record.json")).Secrets->Cdn);
}

TEST_F(StateTest, TheXHTTPInboundIsStoredOnlyWhenThereIsOne) {
  Deployment d = testing::fixtureXHTTPDeployment();
  std::string with = encodeDeployment(d);
  EXPECT_NE(with.find("\"xhttp_port\": 2083,\n  \"secrets\""), std::string::npos) << with;
  Deployment back = decodeDeployment(with);
  EXPECT_EQ(back.XHTTPPort, 2083);
  EXPECT_EQ(back.Params().XHTTPPort, 2083);
  EXPECT_EQ(encodeDeployment(back), with);
  ASSERT_TRUE(back.ServerOptions().xhttp);
  EXPECT_EQ((std::pair{back.ServerOptions().xhttp->port, back.ServerOptions().xhttp->path}),
            (std::pair{2083, std::string("/Wn4Tq8Lz2Rv6Xb0Pk3Mc7J")}));
  EXPECT_FALSE(testing::fixtureDeployment().ServerOptions().xhttp);
  EXPECT_EQ(encodeDeployment(testing::fixtureDeployment()).find("xhttp"), std::string::npos);
  for (const auto& [from, to, reason] : {
           std::tuple{"\"xhttp_port\": 2083", "\"xhttp_port\": 70000",
                      "xhttp_port: want a TCP port"},
           std::tuple{"/Wn4Tq8Lz2Rv6Xb0Pk3Mc7J", "/x\\\"}", "secrets: xhttp_path is malformed"},
       }) {
    std::string text = with;
    text.replace(text.find(from), std::string_view(from).size(), to);
    EXPECT_EQ(messageOf([&] { decodeDeployment(text); }), reason) << to;
  }
}

// They go into nginx's configuration, the links and the terminal as they stand.
TEST_F(StateTest, TheCdnRouteKeepsTheFormsCloudFrontAndVornGaveIt) {
  std::string good = encodeDeployment(testing::fixtureCdnDeployment());
  for (const auto& [from, to, reason] : {
           std::tuple{
               "E2QWRUHEXAMPLE", "E2QW/../x",
               "cdn.distribution_id: want a CloudFront distribution ID (capitals and digits)"},
           std::tuple{"d111111abcdef8.cloudfront.net", "evil.example.com",
                      "cdn.domain: want a CloudFront domain d….cloudfront.net"},
           std::tuple{"/q7Wm2Kp9Xz4Rt6Yb1Nc8Vd", "/a; return 200",
                      "secrets: the CDN route's secrets are incomplete or malformed"},
           std::tuple{"Ta6Rk1Wq8Zm3Xp5Vn0Lc9B", "",
                      "secrets: the CDN route's secrets are incomplete or malformed"},
       }) {
    std::string text = good;
    text.replace(text.find(from), std::string_view(from).size(), to);
    EXPECT_EQ(messageOf([&] { decodeDeployment(text); }), reason) << to;
  }
}

TEST_F(StateTest, ParamsShareTheRecordsSecrets) {
  Deployment d = testing::fixtureDeployment();
  ClientParams p = d.Params();
  EXPECT_EQ(p.IP, "203.0.113.7");
  EXPECT_EQ(p.SNI, "www.microsoft.com");
  EXPECT_EQ(p.Secrets.get(), d.Secrets.get());
  EXPECT_EQ(messageOf([] { testing::fixturePendingDeployment().Params(); }),
            "deployment 3f9a0c1e has no stored credentials");

  // Every link and file needs every part; the last one counts as much as the first.
  Secrets noPin = *d.Secrets;
  noPin.CertPin.clear();
  for (const auto& [secrets, missing] :
       {std::pair{Secrets{}, "uuid_phone"}, std::pair{noPin, "cert_pin"}}) {
    d.Secrets = std::make_shared<const Secrets>(secrets);
    EXPECT_EQ(
        messageOf([&] { d.Params(); }),
        std::string("deployment 3f9a0c1e has incomplete stored credentials (no ") + missing + ")");
  }
}

TEST_F(StateTest, DecodingFollowsGoRules) {
  Deployment d = decodeDeployment(R"({"ID": "abc", "Key_Owned": true, "future": {"x": 1},
    "created_at": "2024-05-06T09:08:09.5+02:00", "secrets": {"CERT_PIN": "AA"}})");
  EXPECT_EQ(d.ID, "abc");
  EXPECT_TRUE(d.KeyOwned);
  EXPECT_EQ(d.CreatedAt, (Timestamp{1714979289, 500000000, 7200}));
  ASSERT_TRUE(d.Secrets);
  EXPECT_EQ(d.Secrets->CertPin, "AA");
  EXPECT_EQ(d.Secrets->UUIDPhone, "");
  EXPECT_FALSE(decodeDeployment("{}").Secrets);

  EXPECT_EQ(messageOf([] { decodeDeployment(R"({"key_owned": "true"})"); }),
            "json: cannot unmarshal string into field key_owned of type bool");
  EXPECT_EQ(messageOf([] { decodeDeployment(R"({"secrets": {"hy2_password": 7}})"); }),
            "json: cannot unmarshal number into field secrets.hy2_password of type string");
  EXPECT_EQ(messageOf([] { decodeDeployment(R"({"secrets": []})"); }),
            "json: cannot unmarshal array into field secrets of type object");
}

TEST_F(StateTest, LoadNamesWhatWentWrong) {
  EXPECT_EQ(messageOf([] { LoadDeployment("0badc0de"); }),
            "no local record for deployment \"0badc0de\"");
  std::string path = StateDir() + "/0badc0de.json";
  replaceFile(path, "{\"id\": ", 0600);
  EXPECT_EQ(messageOf([] { LoadDeployment("0badc0de"); }).rfind("parse " + path + ": ", 0), 0u);
  EXPECT_EQ(messageOf([] { LoadDeployment("../escape"); }), "invalid deployment ID \"../escape\"");
}

TEST_F(StateTest, ListSkipsWhatIsNotARecordNewestFirst) {
  Deployment older = testing::fixtureDeployment();
  older.ID = "0000aaaa";
  older.CreatedAt.unixSeconds -= 3600;
  older.Save();
  Deployment newer = testing::fixtureDeployment();
  newer.ID = "ffff0000";
  newer.Save();
  auto paths = WriteArtifacts(newer, "");  // a client file ending in ".json" beside them
  std::string dir = StateDir();
  replaceFile(dir + "/broken.json", "{not json", 0600);
  replaceFile(dir + "/1234abcd.json.tmp", "{half", 0600);
  replaceFile(dir + "/vorn-ffff0000.pem", "key", 0600);
  makeDirs(dir + "/folder.json", 0700);

  std::ostringstream warnings;
  auto records = ListDeployments(warnings);
  // The client file is no record, though its name ends in ".json".
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].ID, "ffff0000");
  EXPECT_EQ(records[1].ID, "0000aaaa");

  std::string warning = warnings.str();
  EXPECT_EQ(warning.rfind("warning: skipping broken.json: parse " + dir + "/broken.json: ", 0), 0u)
      << warning;
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
  EXPECT_TRUE(warning.ends_with("\n"));
}

TEST_F(StateTest, ARecordWhoseFileNameAndIDDisagreeIsRefused) {
  Deployment record = testing::fixtureDeployment();
  record.ID = "bbbb0002";
  std::string dir = StateDir();
  replaceFile(dir + "/aaaa0001.json", encodeDeployment(record), 0600);
  std::string refusal = dir + "/aaaa0001.json holds deployment \"bbbb0002\", not \"aaaa0001\"";
  EXPECT_EQ(messageOf([] { LoadDeployment("aaaa0001"); }), refusal);
  std::ostringstream warnings;
  EXPECT_TRUE(ListDeployments(warnings).empty());
  EXPECT_EQ(warnings.str(), "warning: skipping aaaa0001.json: " + refusal + "\n");
  EXPECT_FALSE(LoadDeploymentIfExists("cccc0003"));
}

TEST_F(StateTest, DeleteSucceedsWhenTheRecordIsGone) {
  testing::fixtureDeployment().Save();
  DeleteDeployment("3f9a0c1e");
  EXPECT_TRUE(pathMissing(home + "/.vorn/3f9a0c1e.json"));
  DeleteDeployment("3f9a0c1e");
  EXPECT_TRUE(ListDeployments().empty());
}

}  // namespace
}  // namespace vorn
