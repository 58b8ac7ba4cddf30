#include "artifacts/subscription.h"

#include <gtest/gtest.h>

#include <sstream>

#include "artifacts/singbox.h"
#include "artifacts/test_fixture.h"
#include "base/encoding.h"

namespace vorn {
namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What the box does once it knows them: the address and the domain put in,
// then each VMess link's JSON encoded.
std::string filledIn(const std::string& tmpl, const ClientParams& p) {
  std::string text =
      replaceAll(replaceAll(tmpl, publicIPPlaceholder, p.IP), cdnDomainPlaceholder, p.CdnDomain);
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("vmess://{")) line = "vmess://" + base64Std(line.substr(8));
    out += line + "\n";
  }
  return out;
}

TEST(Subscription, FilledInItHoldsTheLinksVornPrintsAfterTheTitleAndInterval) {
  ClientParams p = testing::fixtureCdnDeployment().Params();
  std::string tmpl = subscriptionTemplate(p, profileTitle("3f9a0c1e"));
  EXPECT_TRUE(
      tmpl.starts_with("#profile-title: base64:dm9ybiAzZjlhMGMxZQ==\n"
                       "#profile-update-interval: 1\nvless://"))
      << tmpl;
  EXPECT_EQ(tmpl.find(p.IP), std::string::npos);
  EXPECT_EQ(tmpl.find(p.CdnDomain), std::string::npos);
  EXPECT_EQ(filledIn(tmpl, p),
            "#profile-title: base64:dm9ybiAzZjlhMGMxZQ==\n"
            "#profile-update-interval: 1\n" +
                phoneLink(p) + "\n" + laptopLink(p) + "\n" + hysteria2Link(p) + "\n" + cdnLink(p) +
                "\n");
}

// The XHTTP link after the direct ones, its CDN link after the WebSocket
// one; neither in the sing-box profile, which cannot speak XHTTP.
TEST(Subscription, AnXHTTPInboundAddsItsLinksButNotToTheProfile) {
  ClientParams p = testing::withXHTTP(testing::fixtureCdnDeployment()).Params();
  std::string tmpl = subscriptionTemplate(p, profileTitle("3f9a0c1e"));
  EXPECT_NE(tmpl.find("vless://6f1d3c2a-8b4e-4f7a-9c0d-1e2f3a4b5c6d@VORN_PUBLIC_IP:2083?"),
            std::string::npos)
      << tmpl;
  EXPECT_EQ(filledIn(tmpl, p),
            "#profile-title: base64:dm9ybiAzZjlhMGMxZQ==\n"
            "#profile-update-interval: 1\n" +
                phoneLink(p) + "\n" + laptopLink(p) + "\n" + hysteria2Link(p) + "\n" +
                xhttpLink(p) + "\n" + cdnLink(p) + "\n" + cdnXHTTPLink(p) + "\n");
  std::string profile = singBoxProfileTemplate(p);
  EXPECT_EQ(profile, singBoxProfileTemplate(testing::fixtureCdnDeployment().Params()));
  EXPECT_EQ(profile.find("xhttp"), std::string::npos);
}

// However the address and domain were known when vorn rendered it.
TEST(Subscription, TheProfileFilledInIsTheServersTunProfile) {
  ClientParams p = testing::fixtureCdnDeployment().Params();
  ClientParams atLaunch = p;
  atLaunch.IP.clear();
  atLaunch.CdnDomain.clear();
  for (const ClientParams& rendered : {p, atLaunch}) {
    EXPECT_EQ(filledIn(singBoxProfileTemplate(rendered), p), SingBoxTunProfile(p) + "\n");
  }
}

TEST(Subscription, TheUserDataCarriesItOnlyForARecordWithTheRoute) {
  EXPECT_FALSE(testing::fixtureDeployment().ServerOptions().cdn);
  Deployment d = testing::fixtureCdnDeployment();
  d.PublicIP.clear();
  d.Cdn->Domain.clear();
  auto cdn = d.ServerOptions().cdn;
  ASSERT_TRUE(cdn);
  EXPECT_EQ(cdn->secrets, *d.Secrets->Cdn);
  ClientParams p = testing::fixtureCdnDeployment().Params();
  EXPECT_EQ(filledIn(cdn->subscriptionTemplate, p),
            filledIn(subscriptionTemplate(p, "vorn 3f9a0c1e"), p));
  EXPECT_EQ(filledIn(cdn->singBoxProfileTemplate, p), SingBoxTunProfile(p) + "\n");
}

}  // namespace
}  // namespace vorn
