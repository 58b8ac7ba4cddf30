#include "artifacts/credentials_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "artifacts/test_fixture.h"

namespace vorn {
namespace {

using nlohmann::json;

TEST(CredentialsJSON, UTCTimesNullsAndNoServerSecrets) {
  Deployment d = testing::fixtureDeployment();
  d.CreatedAt = Timestamp{1714979289, 120000000, 7200};  // written with +02:00
  d.InstanceType.clear();
  std::string text = CredentialsJSON(d.Params(), d, std::nullopt);
  json doc = json::parse(text);
  EXPECT_EQ(doc["launched_at"], "2024-05-06T07:08:09Z");
  EXPECT_TRUE(doc["expires_at"].is_null());
  EXPECT_TRUE(doc["instance_type"].is_null());
  EXPECT_TRUE(doc["files"].is_null());
  EXPECT_EQ(doc["links"]["hysteria2"], hysteria2Link(d.Params()));
  for (const std::string& serverOnly : {d.Secrets->RealityPrivateKey, std::string("PRIVATE KEY")}) {
    EXPECT_EQ(text.find(serverOnly), std::string::npos) << serverOnly;
  }

  d.ExpiresAt = Timestamp{1800000000};
  doc = json::parse(CredentialsJSON(d.Params(), d, ArtifactPaths{"/o/c.txt", "/o/s.json"}));
  EXPECT_EQ(doc["expires_at"], "2027-01-15T08:00:00Z");
  EXPECT_EQ(doc["files"], json({{"credentials", "/o/c.txt"}, {"sing_box", "/o/s.json"}}));
}

TEST(CredentialsJSON, ACdnRouteAddsItsURLsLinkAndSettings) {
  Deployment plain = testing::fixtureDeployment();
  json without = json::parse(CredentialsJSON(plain.Params(), plain, std::nullopt));
  Deployment d = testing::fixtureCdnDeployment();
  json doc = json::parse(CredentialsJSON(d.Params(), d, std::nullopt));
  EXPECT_EQ(doc["distribution"],
            json({{"id", "E2QWRUHEXAMPLE"}, {"domain", "d111111abcdef8.cloudfront.net"}}));
  const std::string base = "https://d111111abcdef8.cloudfront.net/Ta6Rk1Wq8Zm3Xp5Vn0Lc9B/";
  EXPECT_EQ(doc["subscription_url"], base + "sub");
  EXPECT_EQ(doc["sing_box_profile_url"], base + "sing-box.json");
  EXPECT_EQ(doc["sing_box_import_link"], singBoxImportLink(base + "sing-box.json", "3f9a0c1e"));
  EXPECT_EQ(doc["links"]["cdn"], cdnLink(d.Params()));
  EXPECT_EQ(doc["vmess_cdn"], json({{"address", "d111111abcdef8.cloudfront.net"},
                                    {"port", 443},
                                    {"uuid", "5b0e7c3a-2d4f-4e6a-8b1c-9d0e1f2a3b4c"},
                                    {"alter_id", 0},
                                    {"security", "aes-128-gcm"},
                                    {"transport", "ws"},
                                    {"path", "/q7Wm2Kp9Xz4Rt6Yb1Nc8Vd"},
                                    {"host", "d111111abcdef8.cloudfront.net"},
                                    {"tls", true},
                                    {"sni", "d111111abcdef8.cloudfront.net"}}));
  EXPECT_EQ(CredentialsJSON(d.Params(), d, std::nullopt).find(d.Secrets->Cdn->OriginToken),
            std::string::npos)
      << "the origin token is CloudFront's alone";

  // Everything else as without the route; a route not made yet adds nothing.
  for (const char* member : {"distribution", "subscription_url", "sing_box_profile_url",
                             "sing_box_import_link", "vmess_cdn"}) {
    doc.erase(member);
  }
  doc["links"].erase("cdn");
  EXPECT_EQ(doc, without);
  d.Cdn = CdnRoute{};
  EXPECT_EQ(CredentialsJSON(d.Params(), d, std::nullopt),
            CredentialsJSON(plain.Params(), plain, std::nullopt));
}

TEST(CredentialsJSON, AnXHTTPInboundAddsItsLinksAndSettings) {
  Deployment plain = testing::fixtureDeployment();
  json without = json::parse(CredentialsJSON(plain.Params(), plain, std::nullopt));
  Deployment d = testing::fixtureXHTTPDeployment();
  std::string text = CredentialsJSON(d.Params(), d, std::nullopt);
  json doc = json::parse(text);
  EXPECT_EQ(doc["links"]["xhttp"], xhttpLink(d.Params()));
  EXPECT_EQ(doc["vless_xhttp"], json({{"address", "203.0.113.7"},
                                      {"port", 2083},
                                      {"transport", "xhttp"},
                                      {"path", "/Wn4Tq8Lz2Rv6Xb0Pk3Mc7J"},
                                      {"mode", "auto"},
                                      {"security", "reality"},
                                      {"sni", "www.microsoft.com"},
                                      {"fingerprint", "chrome"},
                                      {"public_key", "3Jj1z5Omch6D37DCQVluGfTLqAecJmNJL43HkeQj820"},
                                      {"uuid", "6f1d3c2a-8b4e-4f7a-9c0d-1e2f3a4b5c6d"},
                                      {"short_id", "a1b2c3d4e5f60718"}}));
  // Beside the VLESS settings it resembles, so a reader finds them together.
  EXPECT_LT(text.find("\"vless_reality\""), text.find("\"vless_xhttp\""));
  EXPECT_LT(text.find("\"vless_xhttp\""), text.find("\"hysteria2\": {"));
  doc.erase("vless_xhttp");
  doc["links"].erase("xhttp");
  EXPECT_EQ(doc, without);

  Deployment both = testing::withXHTTP(testing::fixtureCdnDeployment());
  auto links =
      nlohmann::ordered_json::parse(CredentialsJSON(both.Params(), both, std::nullopt))["links"];
  EXPECT_EQ(links["cdn_xhttp"], cdnXHTTPLink(both.Params()));
  std::vector<std::string> names;
  for (const auto& link : links.items()) names.push_back(link.key());
  EXPECT_EQ(names, (std::vector<std::string>{"phone", "laptop", "hysteria2", "xhttp", "cdn",
                                             "cdn_xhttp"}));
}

}  // namespace
}  // namespace vorn
