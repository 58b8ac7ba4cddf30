// Fixed secrets and records for the golden-file tests; the files they are
// compared with live in testdata/.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "artifacts/state.h"
#include "payload/secrets.h"

namespace vorn::testing {

inline std::string readTestdata(const std::string& name) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/src/artifacts/testdata/" + name,
                   std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline std::shared_ptr<const Secrets> fixtureSecrets() {
  Secrets s;
  s.UUIDPhone = "6f1d3c2a-8b4e-4f7a-9c0d-1e2f3a4b5c6d";
  s.UUIDLaptop = "0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d";
  s.ShortIDPhone = "a1b2c3d4e5f60718";
  s.ShortIDLaptop = "0f1e2d3c4b5a6978";
  s.RealityPrivateKey = "mLsB2BVQTvtvav5Ou2finPDPhjQbN381klY1mYPgYVA";
  s.RealityPublicKey = "3Jj1z5Omch6D37DCQVluGfTLqAecJmNJL43HkeQj820";
  s.HY2Password = "Xk3pQ9rT2vLmN8wYb4ZcD7fG";
  s.HY2ObfsPassword = "hJ5sA1uE6iO0pK9lM2nB4vC8";
  s.CertPEM = readTestdata("cert.pem");
  s.KeyPEM = readTestdata("key.pem");
  s.CertPin =
      "CB:16:26:AF:21:1C:D3:E0:22:D0:BD:9B:63:E2:3F:C5:D7:3E:45:D1:44:CF:B1:08:E8:5C:4E:C4:56:3D:"
      "E1:6D";
  return std::make_shared<const Secrets>(std::move(s));
}

// A running deployment whose key pair the launch created.
inline Deployment fixtureDeployment() {
  Deployment d;
  d.ID = "3f9a0c1e";
  d.Region = "eu-central-1";
  d.InstanceType = "t3.micro";
  d.InstanceID = "i-0123456789abcdef0";
  d.SecurityGroupID = "sg-0fedcba9876543210";
  d.KeyName = "vorn-3f9a0c1e";
  d.KeyPath = "/home/operator/.vorn/vorn-3f9a0c1e.pem";
  d.KeyOwned = true;
  d.PublicIP = "203.0.113.7";
  d.SNI = "www.microsoft.com";
  d.CreatedAt = Timestamp{1714979289, 120000000, 0};  // 2024-05-06T07:08:09.12Z
  d.Secrets = fixtureSecrets();
  return d;
}

// The parameters its client files are rendered from.
inline ClientParams fixtureParams() { return fixtureDeployment().Params(); }

// The same deployment launched with a CDN route that CloudFront has made.
inline Deployment fixtureCdnDeployment() {
  Deployment d = fixtureDeployment();
  Secrets s = *d.Secrets;
  s.Cdn = CdnSecrets{.VMessUUID = "5b0e7c3a-2d4f-4e6a-8b1c-9d0e1f2a3b4c",
                     .WSPath = "/q7Wm2Kp9Xz4Rt6Yb1Nc8Vd",
                     .OriginToken = "Hs3Lq8Zt1Vw6Ne4Pk9Rb2Yc7Mx5Jd0Fg",
                     .SubPath = "Ta6Rk1Wq8Zm3Xp5Vn0Lc9B"};
  d.Secrets = std::make_shared<const Secrets>(std::move(s));
  d.Cdn = CdnRoute{.DistributionID = "E2QWRUHEXAMPLE", .Domain = "d111111abcdef8.cloudfront.net"};
  return d;
}

// `d` as launched with --xhttp as well.
inline Deployment withXHTTP(Deployment d) {
  Secrets s = *d.Secrets;
  s.XHTTPPath = "/Wn4Tq8Lz2Rv6Xb0Pk3Mc7J";
  d.Secrets = std::make_shared<const Secrets>(std::move(s));
  d.XHTTPPort = 2083;
  return d;
}

// The same deployment launched with --xhttp.
inline Deployment fixtureXHTTPDeployment() { return withXHTTP(fixtureDeployment()); }

// The same deployment as first saved: no key pair, no address yet, and a
// record that lost its secrets.
inline Deployment fixturePendingDeployment() {
  Deployment d = fixtureDeployment();
  d.KeyName.clear();
  d.KeyPath.clear();
  d.KeyOwned = false;
  d.PublicIP.clear();
  d.CreatedAt.nanos = 0;
  d.Secrets = nullptr;
  return d;
}

}  // namespace vorn::testing
