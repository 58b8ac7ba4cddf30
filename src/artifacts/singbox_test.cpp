#include "artifacts/singbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "artifacts/test_fixture.h"
#include "settings.h"
#include "support/run_tool.h"

namespace vorn {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using vorn::testing::fixtureParams;

std::string golden(const std::string& name) {
  std::string text = testing::readTestdata(name);
  EXPECT_TRUE(text.ends_with("}\n"));
  text.pop_back();
  // The golden files hold the default resolver; a build may choose another.
  text.replace(text.find("\"1.1.1.1\""), 9, "\"" + std::string(settings::dohResolver) + "\"");
  return text;
}

TEST(SingBoxConfig, MatchesTheGoldenFiles) {
  EXPECT_EQ(SingBoxConfig(fixtureParams()), golden("sing-box.json"));
  Deployment cdn = testing::fixtureCdnDeployment();
  EXPECT_EQ(SingBoxConfig(cdn.Params()), golden("sing-box-cdn.json"));
  // A distribution CloudFront has not made yet leaves the file as it was.
  cdn.Cdn = CdnRoute{};
  EXPECT_EQ(SingBoxConfig(cdn.Params()), golden("sing-box.json"));
}

// The phone apps' profile: the server's own file with a tun in place of the
// local listener, and what keeps the proxy's own connections out of it.
TEST(SingBoxTunProfile, IsTheServersConfigWithATunThatTheProxyDoesNotLoopInto) {
  for (const ClientParams& p : {fixtureParams(), testing::fixtureCdnDeployment().Params()}) {
    auto expected = json::parse(SingBoxConfig(p));
    expected["inbounds"] = json::parse(R"([{"type": "tun", "tag": "tun-in",
        "address": ["172.19.0.1/30", "fdfe:dcba:9876::1/126"],
        "auto_route": true, "strict_route": true}])");
    // A file that dials the distribution has the local resolver already.
    if (!p.hasCdnRoute()) {
      expected["dns"]["servers"].push_back(json::parse(R"({"type": "local", "tag": "dns-local"})"));
      expected["route"]["default_domain_resolver"] = "dns-local";
    }
    expected["route"]["auto_detect_interface"] = true;
    EXPECT_EQ(json::parse(SingBoxTunProfile(p)), expected) << p.CdnDomain;
  }
}

TEST(SingBoxAllConfig, GroupsEachServersCdnOutboundWithItsOthers) {
  ClientParams plain = fixtureParams(), cdn = testing::fixtureCdnDeployment().Params();
  plain.ServerTag = "3f9a0c1e-eu-central-1";
  cdn.ServerTag = "5d2b7e40-us-east-1";
  auto doc = ordered_json::parse(SingBoxAllConfig({cdn, plain}));
  auto tags = ordered_json::array();
  for (const auto& outbound : doc["outbounds"]) tags.push_back(outbound["tag"]);
  EXPECT_EQ(tags, ordered_json({"proxy", "auto", "5d2b7e40-us-east-1-vless-reality",
                                "5d2b7e40-us-east-1-hysteria2", "5d2b7e40-us-east-1-vmess-cdn",
                                "3f9a0c1e-eu-central-1-vless-reality",
                                "3f9a0c1e-eu-central-1-hysteria2"}));
  EXPECT_EQ(doc["outbounds"][1]["outbounds"],
            ordered_json(std::vector<std::string>(tags.begin() + 2, tags.end())));
  // The same outbound as the server's own file, under its tagged name.
  auto own = ordered_json::parse(SingBoxConfig(testing::fixtureCdnDeployment().Params()));
  auto vmess = doc["outbounds"][4];
  vmess["tag"] = "vmess-cdn";
  EXPECT_EQ(vmess, own["outbounds"][4]);
}

// Checked by Python's JSON parser, which keeps member order.
TEST(SingBoxConfig, HasTheDocumentedStructure) {
  auto result = testing::runTool(R"(/usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
out = dict(top=list(d), kinds=[list(o) for o in d["outbounds"]],
           tls=[list(o["tls"]) for o in d["outbounds"][1:]],
           types=[type(v).__name__ for v in (d["inbounds"][0]["listen_port"],
                  d["outbounds"][1]["server_port"], d["log"]["timestamp"],
                  d["outbounds"][2]["tls"]["enabled"])])
print(json.dumps(out))
')",
                                 SingBoxConfig(fixtureParams()));
  ASSERT_EQ(result.status, 0);
  json got = json::parse(result.output);
  EXPECT_EQ(got["top"], json({"dns", "inbounds", "log", "outbounds", "route"}));
  EXPECT_EQ(got["kinds"][0], json({"type", "tag", "outbounds", "default"}));
  EXPECT_EQ(got["kinds"][1], json({"type", "tag", "server", "server_port", "uuid", "flow", "tls"}));
  EXPECT_EQ(got["kinds"][2],
            json({"type", "tag", "server", "server_port", "password", "obfs", "tls"}));
  EXPECT_EQ(got["tls"][0], json({"enabled", "server_name", "utls", "reality"}));
  EXPECT_EQ(got["tls"][1], json({"enabled", "server_name", "certificate"}));
  EXPECT_EQ(got["types"], json({"int", "int", "bool", "bool"}));
}

TEST(SingBoxConfig, LeavesOutTheServerUntilTheAddressIsKnown) {
  ClientParams p = fixtureParams();
  p.IP.clear();
  auto doc = ordered_json::parse(SingBoxConfig(p));
  for (int i : {1, 2}) {
    EXPECT_FALSE(doc["outbounds"][i].contains("server"));
    EXPECT_EQ(doc["outbounds"][i]["tls"]["server_name"], "www.microsoft.com");
  }
}

TEST(SingBoxConfig, AHoppingServerGivesHysteriaItsPortsAndInterval) {
  ClientParams p = fixtureParams();
  p.HopPorts = PortRange{20000, 40000};
  auto hopping = ordered_json::parse(SingBoxConfig(p));
  auto plain = ordered_json::parse(SingBoxConfig(fixtureParams()));
  auto hysteria = hopping["outbounds"][2];
  std::vector<std::string> keys;
  for (const auto& [key, value] : hysteria.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "tag", "server", "server_port", "server_ports",
                                            "hop_interval", "password", "obfs", "tls"}));
  EXPECT_EQ(hysteria["server_ports"], ordered_json({"443:443", "20000:40000"}));
  EXPECT_EQ(hysteria["hop_interval"], "30s");
  hysteria.erase("server_ports");
  hysteria.erase("hop_interval");
  EXPECT_EQ(hysteria, plain["outbounds"][2]);
  hopping["outbounds"][2] = hysteria;
  EXPECT_EQ(hopping, plain);
}

TEST(SingBoxConfig, CarriesOnlyTheLaptopProfile) {
  ClientParams p = fixtureParams();
  std::string doc = SingBoxConfig(p);
  EXPECT_NE(doc.find(p.Secrets->UUIDLaptop), std::string::npos);
  EXPECT_EQ(doc.find(p.Secrets->UUIDPhone), std::string::npos);
  EXPECT_EQ(doc.find(p.Secrets->ShortIDPhone), std::string::npos);
  EXPECT_EQ(doc.find(p.Secrets->RealityPrivateKey), std::string::npos);
}

TEST(CertLines, SplitsPEMWhateverItsLineEnds) {
  std::vector<std::string> want = {"-----BEGIN CERTIFICATE-----", "QUJD",
                                   "-----END CERTIFICATE-----"};
  EXPECT_EQ(certLines("-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n"), want);
  EXPECT_EQ(certLines("-----BEGIN CERTIFICATE-----\r\nQUJD\r\r\n-----END CERTIFICATE-----\r\n"),
            want);
  EXPECT_EQ(certLines(" \t\n-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\u00a0"),
            want);
  EXPECT_EQ(certLines(""), std::vector<std::string>{""});
  EXPECT_EQ(certLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace vorn
