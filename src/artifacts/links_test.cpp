#include "artifacts/links.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "artifacts/cdn_route.h"
#include "artifacts/test_fixture.h"
#include "base/encoding.h"
#include "support/run_tool.h"

namespace vorn {
namespace {

using nlohmann::json;

using vorn::testing::fixtureParams;

// Splits each link on standard input with Python's URL parser.
json parseWithPython(const std::string& links) {
  auto result = testing::runTool(R"(/usr/bin/python3 -c '
import json, sys, urllib.parse as u
out = []
for line in sys.stdin.read().splitlines():
    p = u.urlsplit(line)
    out.append(dict(scheme=p.scheme, user=u.unquote(p.username or ""), host=p.hostname or "",
                    port=p.port, query=u.parse_qsl(p.query, keep_blank_values=True),
                    fragment=u.unquote(p.fragment)))
print(json.dumps(out))
')",
                                 links);
  EXPECT_EQ(result.status, 0);
  return json::parse(result.output);
}

json pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
  json out = json::array();
  for (const auto& [key, value] : list) out.push_back({key, value});
  return out;
}

TEST(Links, ParseBackIntoTheirParts) {
  ClientParams p = fixtureParams();
  const Secrets& s = *p.Secrets;
  json parsed = parseWithPython(phoneLink(p) + "\n" + laptopLink(p) + "\n" + hysteria2Link(p));
  ASSERT_EQ(parsed.size(), 3u);

  auto vlessQuery = [&](const std::string& sid) {
    return pairs({{"encryption", "none"},
                  {"flow", "xtls-rprx-vision"},
                  {"security", "reality"},
                  {"sni", "www.microsoft.com"},
                  {"fp", "chrome"},
                  {"pbk", s.RealityPublicKey},
                  {"sid", sid},
                  {"type", "tcp"},
                  {"headerType", "none"}});
  };
  struct Want {
    std::string scheme, user, fragment;
    json query;
  } want[] = {
      {"vless", s.UUIDPhone, "Proxy-Phone-REALITY", vlessQuery(s.ShortIDPhone)},
      {"vless", s.UUIDLaptop, "Proxy-Laptop-REALITY", vlessQuery(s.ShortIDLaptop)},
      {"hysteria2", s.HY2Password, "Proxy-HY2",
       pairs({{"insecure", "1"},
              {"sni", "www.microsoft.com"},
              {"obfs", "salamander"},
              {"obfs-password", s.HY2ObfsPassword},
              {"pinSHA256", s.CertPin}})},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed[i]["scheme"], want[i].scheme);
    EXPECT_EQ(parsed[i]["user"], want[i].user);
    EXPECT_EQ(parsed[i]["host"], "203.0.113.7");
    EXPECT_EQ(parsed[i]["port"], 443);
    EXPECT_EQ(parsed[i]["query"], want[i].query);
    EXPECT_EQ(parsed[i]["fragment"], want[i].fragment);
  }
  EXPECT_NE(hysteria2Link(p).find("pinSHA256=CB:16:26:"), std::string::npos);
}

TEST(Links, AmongSeveralServersTheLabelsStartWithTheServersTag) {
  ClientParams p = fixtureParams();
  // A hand-edited region must still give a label that parses back whole.
  p.ServerTag = "3f9a0c1e-eu central#1";
  json parsed = parseWithPython(phoneLink(p) + "\n" + laptopLink(p) + "\n" + hysteria2Link(p));
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0]["fragment"], "3f9a0c1e-eu central#1-Phone-REALITY");
  EXPECT_EQ(parsed[1]["fragment"], "3f9a0c1e-eu central#1-Laptop-REALITY");
  EXPECT_EQ(parsed[2]["fragment"], "3f9a0c1e-eu central#1-HY2");
  // Nothing else changes.
  std::string untagged = phoneLink(fixtureParams());
  std::string tagged = phoneLink(p);
  EXPECT_EQ(tagged.substr(0, tagged.find('#')), untagged.substr(0, untagged.find('#')));
}

TEST(Links, EscapeEveryByteAsPythonQuotes) {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  auto result = testing::runTool(R"(/usr/bin/python3 -c '
import sys, urllib.parse as u
b = sys.stdin.buffer.read()
print(u.quote_plus(b, safe=""))
print(u.quote(b, safe="$&+:=@"))
')",
                                 bytes);
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.output, queryEscape(bytes) + "\n" + pathSegmentEscape(bytes) + "\n");
}

TEST(Links, EscapeWhereTheRulesDiffer) {
  struct Case {
    std::string in, query, value, segment;
  } cases[] = {
      {"a b", "a+b", "a+b", "a%20b"},
      {"AB:CD", "AB%3ACD", "AB:CD", "AB:CD"},
      {"$&+=@", "%24%26%2B%3D%40", "%24%26%2B%3D%40", "$&+=@"},
      {"/;,?#%", "%2F%3B%2C%3F%23%25", "%2F%3B%2C%3F%23%25", "%2F%3B%2C%3F%23%25"},
      {"-_.~", "-_.~", "-_.~", "-_.~"},
      {"\xc3\xa9", "%C3%A9", "%C3%A9", "%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queryEscape(c.in), c.query) << c.in;
    EXPECT_EQ(escapeQueryValue(c.in), c.value) << c.in;
    EXPECT_EQ(pathSegmentEscape(c.in), c.segment) << c.in;
  }
}

TEST(Links, InsertAddressAndUserIDUnescaped) {
  auto secrets = std::make_shared<Secrets>(*testing::fixtureSecrets());
  secrets->HY2Password = "p@ss word";
  ClientParams p{"", "cover domain.example", secrets};
  EXPECT_EQ(vlessURI(p, "id/with:odd@chars", "sid", "My Phone"),
            "vless://id/with:odd@chars@:443?encryption=none&flow=xtls-rprx-vision&security=reality"
            "&sni=cover+domain.example&fp=chrome&pbk=" +
                secrets->RealityPublicKey + "&sid=sid&type=tcp&headerType=none#My%20Phone");
  EXPECT_EQ(hysteria2URI(p, "HY2 label").substr(0, 44),
            "hysteria2://p%40ss+word@:443?insecure=1&sni=");
  EXPECT_TRUE(hysteria2URI(p, "HY2 label").ends_with("#HY2%20label"));
}

// Hysteria's multi-port address form: 443, then the range, in the port part.
TEST(Links, TheCdnLinkIsVMessOverWebSocketToTheDistribution) {
  ClientParams p = testing::fixtureCdnDeployment().Params();
  std::string link = cdnLink(p);
  ASSERT_TRUE(link.starts_with("vmess://"));
  auto decoded = decodeBase64Std(link.substr(8));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, vmessCdnJSON(p));
  EXPECT_EQ(json::parse(*decoded), json({{"v", "2"},
                                         {"ps", "Proxy-CDN"},
                                         {"add", "d111111abcdef8.cloudfront.net"},
                                         {"port", "443"},
                                         {"id", "5b0e7c3a-2d4f-4e6a-8b1c-9d0e1f2a3b4c"},
                                         {"aid", "0"},
                                         {"scy", "aes-128-gcm"},
                                         {"net", "ws"},
                                         {"type", "none"},
                                         {"host", "d111111abcdef8.cloudfront.net"},
                                         {"path", "/q7Wm2Kp9Xz4Rt6Yb1Nc8Vd"},
                                         {"tls", "tls"},
                                         {"sni", "d111111abcdef8.cloudfront.net"}}));
  EXPECT_FALSE(fixtureParams().hasCdnRoute());
}

// The same VMess user as the WebSocket link, on the XHTTP path, with the
// mode where the Xray-based apps read it.
TEST(Links, TheCdnXHTTPLinkIsVMessOverXHTTPPacketUpToTheDistribution) {
  ClientParams p = testing::withXHTTP(testing::fixtureCdnDeployment()).Params();
  ASSERT_TRUE(p.hasCdnXHTTP());
  EXPECT_FALSE(testing::fixtureCdnDeployment().Params().hasCdnXHTTP());
  EXPECT_FALSE(testing::fixtureXHTTPDeployment().Params().hasCdnXHTTP());
  std::string link = cdnXHTTPLink(p);
  ASSERT_TRUE(link.starts_with("vmess://"));
  auto decoded = decodeBase64Std(link.substr(8));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, vmessCdnXHTTPJSON(p));
  json want = json::parse(vmessCdnJSON(p));
  want.update({{"ps", "Proxy-CDN-XHTTP"},
               {"net", "xhttp"},
               {"type", "packet-up"},
               {"path", "/Wn4Tq8Lz2Rv6Xb0Pk3Mc7J"}});
  EXPECT_EQ(json::parse(*decoded), want);
  p.ServerTag = "3f9a0c1e-eu-central-1";
  EXPECT_EQ(json::parse(vmessCdnXHTTPJSON(p))["ps"], "3f9a0c1e-eu-central-1-CDN-XHTTP");
}

TEST(Links, TheXHTTPLinkIsThePhonesVLESSWithoutFlowOnItsOwnPort) {
  ClientParams p = testing::fixtureXHTTPDeployment().Params();
  ASSERT_TRUE(p.hasXHTTP());
  EXPECT_FALSE(fixtureParams().hasXHTTP());
  json parsed = parseWithPython(xhttpLink(p))[0];
  EXPECT_EQ(parsed["user"], "6f1d3c2a-8b4e-4f7a-9c0d-1e2f3a4b5c6d");
  EXPECT_EQ(parsed["port"], 2083);
  EXPECT_EQ(parsed["fragment"], "Proxy-XHTTP-REALITY");
  EXPECT_EQ(parsed["query"], pairs({{"encryption", "none"},
                                    {"security", "reality"},
                                    {"sni", "www.microsoft.com"},
                                    {"fp", "chrome"},
                                    {"pbk", "3Jj1z5Omch6D37DCQVluGfTLqAecJmNJL43HkeQj820"},
                                    {"sid", "a1b2c3d4e5f60718"},
                                    {"type", "xhttp"},
                                    {"path", "/Wn4Tq8Lz2Rv6Xb0Pk3Mc7J"},
                                    {"mode", "auto"}}));
  EXPECT_NE(xhttpLink(p).find("&path=%2FWn4Tq8Lz2Rv6Xb0Pk3Mc7J&"), std::string::npos);
}

TEST(Links, TheSubscriptionAndItsSingBoxImportLink) {
  const CdnSecrets s = *testing::fixtureCdnDeployment().Secrets->Cdn;
  std::string profile = singBoxProfileURL("d111111abcdef8.cloudfront.net", s);
  EXPECT_EQ(subscriptionURL("d111111abcdef8.cloudfront.net", s),
            "https://d111111abcdef8.cloudfront.net/Ta6Rk1Wq8Zm3Xp5Vn0Lc9B/sub");
  EXPECT_EQ(singBoxImportLink(profile, "vorn 3f9a0c1e"),
            "sing-box://import-remote-profile?url=https%3A%2F%2Fd111111abcdef8.cloudfront.net%2F"
            "Ta6Rk1Wq8Zm3Xp5Vn0Lc9B%2Fsing-box.json#vorn%203f9a0c1e");
}

TEST(Links, AHoppingServerListsItsPortsInTheHysteriaLink) {
  ClientParams p = fixtureParams();
  p.HopPorts = PortRange{20000, 40000};
  const Secrets& s = *p.Secrets;
  EXPECT_EQ(hysteria2Link(p), "hysteria2://" + s.HY2Password +
                                  "@203.0.113.7:443,20000-40000?insecure=1&sni=www.microsoft.com"
                                  "&obfs=salamander&obfs-password=" +
                                  s.HY2ObfsPassword + "&pinSHA256=" + s.CertPin + "#Proxy-HY2");
  EXPECT_EQ(phoneLink(p), phoneLink(fixtureParams()));
}

}  // namespace
}  // namespace vorn
