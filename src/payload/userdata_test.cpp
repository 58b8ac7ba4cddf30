#include "payload/userdata.h"

#include "payload/ssh_host_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "artifacts/state.h"
#include "base/crypto.h"
#include "base/encoding.h"
#include "base/error.h"
#include "payload/gzip.h"
#include "support/error_of.h"
#include "support/run_tool.h"

namespace vorn {
namespace {

const Secrets& secrets() {
  static const Secrets s = NewSecrets("www.example.com");
  return s;
}

using testing::errorOf;

// Runs the rendered user data's own credential steps in bash and reads back
// what they export, so quoting is checked by the shell itself.
TEST(UserData, RoundTripsThroughBash) {
  const Secrets& s = secrets();
  std::string sni = "we\"ird $HOME `x` domain";
  std::string script = decodeUserData(buildUserDataWithScript("echo hi\n\n\n", sni, s));
  EXPECT_TRUE(script.starts_with("#!/bin/bash\n# Rendered by vorn."));
  EXPECT_NE(script.find("<<'VORN_EMBEDDED_SCRIPT_EOF'\necho hi\nVORN_EMBEDDED_SCRIPT_EOF\n"),
            std::string::npos);

  // Keep the lines from the first export to the export of the PEM variables.
  auto from = script.find("export SNI_DOMAIN=");
  auto to = script.find("export HY2_CERT_PEM HY2_KEY_PEM");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string exports =
      script.substr(from, to - from) +
      "printf '%s\\0' \"$SNI_DOMAIN\" \"$UUID_PHONE\" \"$UUID_LAPTOP\" "
      "\"$SHORTID_PHONE\" \"$SHORTID_LAPTOP\" \"$REALITY_PRIVATE_KEY\" "
      "\"$HY2_PASSWORD\" \"$HY2_OBFS_PASSWORD\" \"$HY2_CERT_PEM\" \"$HY2_KEY_PEM\"";
  auto result = testing::runTool("bash", exports);
  ASSERT_EQ(result.status, 0);
  std::vector<std::string> values;
  std::stringstream in(result.output);
  for (std::string v; std::getline(in, v, '\0');) values.push_back(v);
  auto noFinalNewline = [](std::string pem) { return pem.substr(0, pem.size() - 1); };
  EXPECT_EQ(values, (std::vector<std::string>{sni, s.UUIDPhone, s.UUIDLaptop, s.ShortIDPhone,
                                              s.ShortIDLaptop, s.RealityPrivateKey, s.HY2Password,
                                              s.HY2ObfsPassword, noFinalNewline(s.CertPEM),
                                              noFinalNewline(s.KeyPEM)}));
  EXPECT_EQ(script.find(s.RealityPublicKey), std::string::npos);
  EXPECT_EQ(script.find(s.CertPin), std::string::npos);
}

const XHTTPUserData xhttpInbound = {.port = 2083, .path = "/Qm3xT8vLp2Zr6Wc9Nk4Hd1"};

const UserDataOptions everyOption = {.expiresAt = "2026-12-16T20:05:00Z",
                                     .hopPorts = PortRange{20000, 40000},
                                     .maxTrafficBytes = std::int64_t{500} << 30,
                                     .fingerprint = "randomized",
                                     .xhttp = xhttpInbound};

// A CDN route's part as the user data carries it, with files of the form
// vorn renders.
const CdnUserData& cdnRoute() {
  static const CdnUserData route{
      .secrets = NewCdnSecrets(),
      .subscriptionTemplate =
          "#profile-title: base64:dm9ybiAx\n#profile-update-interval: 1\n"
          "vless://VORN_PUBLIC_IP\nvmess://{\"add\":\"VORN_CDN_DOMAIN\"}\n",
      .singBoxProfileTemplate = "{\n  \"outbounds\": []\n}"};
  return route;
}

// The script written on the server, as the user data writes it.
std::string scriptOnTheServer(const std::string& userData) {
  std::string open = "cat > /opt/vorn/deploy-proxy.sh <<'VORN_EMBEDDED_SCRIPT_EOF'\n";
  auto start = userData.find(open);
  if (start == std::string::npos) return "";
  start += open.size();
  auto end = userData.find("\nVORN_EMBEDDED_SCRIPT_EOF\n", start);
  return userData.substr(start, end - start + 1);
}

TEST(UserData, TheRealPayloadFitsAndIsValidBash) {
  for (const UserDataOptions& options : {UserDataOptions{}, everyOption}) {
    std::string b64 = BuildUserData("www.example.com", secrets(), options);
    EXPECT_EQ(b64.find('\n'), std::string::npos);
    EXPECT_LE(gzippedLen(b64), static_cast<long>(maxUserDataBytes));
    std::string script = decodeUserData(b64);
    auto check = testing::runTool("bash -n /dev/stdin && echo ok", script);
    EXPECT_EQ(check.output, "ok\n");
    EXPECT_EQ(scriptOnTheServer(script), deployScript(options));
  }
}

// Each option's part, and nothing of it without the option: its functions,
// its units and programs, its package.
TEST(UserData, CarriesThePartsOfTheOptionsGivenOnly) {
  struct Option {
    UserDataOptions options;
    std::vector<std::string> traces;
  } table[] = {
      {{.expiresAt = "2026-12-16T20:05:00Z"}, {"arm_expiry", "vorn-expiry"}},
      {{.maxTrafficBytes = 1000},
       {"arm_traffic_cap", "vorn-traffic.timer", "/usr/local/sbin/vorn-traffic"}},
      {{.hopPorts = PortRange{20000, 40000}},
       {"check_hop_ports", "write_port_hopping", "vorn-hop-ports", "nftables", "nft -f"}},
      {{.cdn = cdnRoute()},
       {"check_cdn", "vmess-ws", "vorn-cdn-render", "$http_x_origin_token",
        "CDN_ORIGIN_PORT=8080"}},
      {{.xhttp = xhttpInbound},
       {"check_xhttp", "vless-xhttp", "vmess-xhttp", "check_xhttp_listeners"}},
  };
  std::string plain = scriptOnTheServer(decodeUserData(BuildUserData("a.b", secrets())));
  for (const auto& option : table) {
    std::string with =
        scriptOnTheServer(decodeUserData(BuildUserData("a.b", secrets(), option.options)));
    for (const std::string& trace : option.traces) {
      EXPECT_EQ(plain.find(trace), std::string::npos) << trace;
      EXPECT_NE(with.find(trace), std::string::npos) << trace;
      for (const auto& other : table) {
        if (&other == &option) continue;
        for (const std::string& theirs : other.traces) {
          EXPECT_EQ(with.find(theirs), std::string::npos) << theirs << " with " << trace;
        }
      }
    }
  }
  // The fingerprint is a value only.
  EXPECT_EQ(deployScript({.fingerprint = "safari"}), plain);
}

// New credentials, a certificate of the script's own and ufw are asked for
// by hand only: the standalone script has them, no launch does.
TEST(UserData, CarriesNothingOnlyARunByHandAsksFor) {
  std::ifstream in(VORN_DEPLOY_SCRIPT, std::ios::binary);
  std::string standalone((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const UserDataOptions& options : {UserDataOptions{}, everyOption}) {
    std::string script =
        scriptOnTheServer(decodeUserData(BuildUserData("a.b", secrets(), options)));
    for (const char* trace : {"mint_credentials() {", "configure_ufw() {", "ufw allow",
                              "openssl req", "STILL TO DO BY HAND"}) {
      EXPECT_EQ(script.find(trace), std::string::npos) << trace;
      EXPECT_NE(standalone.find(trace), std::string::npos) << trace;
    }
  }
}

// The figures that tell how much room the user data has left to grow, for
// the default cover domain and its certificate.
TEST(UserData, SizeOfAPlainLaunchAndOfOneWithEveryOption) {
  std::string sni = "www.microsoft.com";
  Secrets s = NewSecrets(sni);
  UserDataOptions widest = everyOption;
  widest.hopPorts = PortRange{1024, 65535};
  widest.maxTrafficBytes = std::int64_t{100'000'000'000'000'000};
  widest.xhttp.reset();
  // Every launch with a key pair pins the box's SSH host key.
  SSHHostKey hostKey = NewSSHHostKey();
  UserDataOptions plainOptions{.sshHostKey = hostKey.privatePEM};
  widest.sshHostKey = hostKey.privatePEM;
  long plain = gzippedLen(BuildUserData(sni, s, plainOptions));
  long every = gzippedLen(BuildUserData(sni, s, widest));
  widest.xhttp = XHTTPUserData{.port = 65535, .path = NewXHTTPPath()};
  long xhttp = gzippedLen(BuildUserData(sni, s, widest));
  // The CDN route's files as a launch renders them, for the widest options.
  Deployment d;
  d.ID = "3f9a0c1e";
  d.SNI = sni;
  d.HopPorts = widest.hopPorts;
  d.Fingerprint = widest.fingerprint;
  d.XHTTPPort = widest.xhttp->port;
  Secrets withCdn = s;
  withCdn.Cdn = NewCdnSecrets();
  withCdn.XHTTPPath = widest.xhttp->path;
  d.Secrets = std::make_shared<const Secrets>(withCdn);
  d.Cdn = CdnRoute{};
  widest.cdn = d.ServerOptions().cdn;
  long cdn = gzippedLen(BuildUserData(sni, withCdn, widest));
  std::printf(
      "user data gzipped: %ld bytes for a plain launch, %ld with every option, %ld with the XHTTP "
      "inbound too, %ld with the CDN route too\n",
      plain, every, xhttp, cdn);
  // Targets of 10.5 and 11.5 KiB, which leave room for what servers gain
  // next, though the pinned host key's random bytes take about 0.3 KiB that
  // no compression wins back. The XHTTP inbound's two configurations take
  // the worst case without a CDN route to 12 KiB. The CDN route carries two
  // files of its own, and must stay under EC2's limit.
  EXPECT_LE(plain, 10752);
  EXPECT_LE(every, 11776);
  EXPECT_LE(xhttp, 12288);
  EXPECT_LE(cdn, static_cast<long>(maxUserDataBytes));
}

TEST(UserData, RefusesValuesThatCouldEscapeTheirQuoting) {
  Secrets s = secrets();
  EXPECT_EQ(errorOf([&] { buildUserDataWithScript("a\nVORN_EMBEDDED_SCRIPT_EOF\n", "x'y", s); }),
            "deploy-proxy.sh contains the heredoc delimiter \"VORN_EMBEDDED_SCRIPT_EOF\"; change "
            "scriptDelimiter");
  Secrets keyFirst = s;
  keyFirst.KeyPEM += "VORN_CERT_EOF\n";
  keyFirst.CertPEM += "VORN_KEY_EOF\n";
  EXPECT_EQ(errorOf([&] { buildUserDataWithScript("", "x'y", keyFirst); }),
            "certificate material contains the delimiter \"VORN_CERT_EOF\"");
  struct Case {
    const char* sni;
    const char* quoted;
  } cases[] = {{"a'b", R"("a'b")"}, {"a\\b", R"("a\\b")"}, {"a\nb", R"("a\nb")"}};
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { buildUserDataWithScript("", c.sni, s); }),
              std::string("invalid SNI ") + c.quoted +
                  ": quotes, backslashes and newlines are not allowed");
  }
}

TEST(UserData, OptionsReachTheScriptOnlyWhenSet) {
  const char* run = "bash /opt/vorn/deploy-proxy.sh --out-dir /home/ubuntu\n";
  std::string without = decodeUserData(buildUserDataWithScript("", "a.b", secrets()));
  EXPECT_NE(without.find(std::string("export HY2_CERT_PEM HY2_KEY_PEM\n\n") + run),
            std::string::npos);
  EXPECT_EQ(without.find("EXPIRES_AT"), std::string::npos);
  std::string with = decodeUserData(
      buildUserDataWithScript("", "a.b", secrets(), {.expiresAt = "2026-12-16T20:05:00Z"}));
  EXPECT_NE(with.find(std::string("\nexport EXPIRES_AT='2026-12-16T20:05:00Z'\n") + run),
            std::string::npos);
  EXPECT_EQ(with.find("MAX_TRAFFIC"), std::string::npos);
  std::string capped = decodeUserData(buildUserDataWithScript(
      "", "a.b", secrets(),
      {.expiresAt = "2026-12-16T20:05:00Z", .maxTrafficBytes = std::int64_t{500} << 30}));
  EXPECT_NE(capped.find(std::string("\nexport EXPIRES_AT='2026-12-16T20:05:00Z'\n"
                                    "export MAX_TRAFFIC_BYTES='536870912000'\n"
                                    "export MAX_TRAFFIC_LABEL='500GiB'\n") +
                        run),
            std::string::npos);
  for (const char* bad : {"2026-12-16T20:05:00+01:00", "2026-12-16T20:05:00.5Z",
                          "2026-12-16 20:05:00Z", "2026-12-16T20:05:00Z'; reboot; '"}) {
    EXPECT_TRUE(errorOf([&] {
                  buildUserDataWithScript("", "a.b", secrets(), {.expiresAt = bad});
                }).starts_with("invalid expiry time "))
        << bad;
  }
}

// The secrets one line each, the files over as many as they have, in
// quotes the shell reads back as they were.
TEST(UserData, TheCdnRouteReachesTheScriptOnlyWithTheRoute) {
  const CdnUserData& route = cdnRoute();
  std::string without = decodeUserData(buildUserDataWithScript("", "a.b", secrets()));
  EXPECT_EQ(without.find("CDN_"), std::string::npos);
  std::string with = decodeUserData(buildUserDataWithScript("", "a.b", secrets(), {.cdn = route}));
  auto from = with.find("export CDN_VMESS_UUID=");
  auto to = with.find("bash /opt/vorn/deploy-proxy.sh");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  auto result = testing::runTool(
      "bash", with.substr(from, to - from) +
                  "printf '%s\\0' \"$CDN_VMESS_UUID\" \"$CDN_WS_PATH\" \"$CDN_ORIGIN_TOKEN\" "
                  "\"$CDN_SUB_PATH\" \"$CDN_SUBSCRIPTION\" \"$CDN_SING_BOX_PROFILE\"");
  ASSERT_EQ(result.status, 0);
  std::vector<std::string> values;
  std::stringstream in(result.output);
  for (std::string v; std::getline(in, v, '\0');) values.push_back(v);
  EXPECT_EQ(values,
            (std::vector<std::string>{route.secrets.VMessUUID, route.secrets.WSPath,
                                      route.secrets.OriginToken, route.secrets.SubPath,
                                      route.subscriptionTemplate, route.singBoxProfileTemplate}));
  CdnUserData quoted = route;
  quoted.singBoxProfileTemplate += "'; reboot; '";
  EXPECT_EQ(errorOf([&] { buildUserDataWithScript("", "a.b", secrets(), {.cdn = quoted}); }),
            "render user-data: the value of CDN_SING_BOX_PROFILE holds a single quote");
}

TEST(UserData, OptionsReachTheScriptAsOneLineEach) {
  std::string with = decodeUserData(buildUserDataWithScript(
      "", "a.b", secrets(),
      {.expiresAt = "2026-12-16T20:05:00Z", .hopPorts = PortRange{20000, 40000}}));
  EXPECT_NE(with.find("\nexport EXPIRES_AT='2026-12-16T20:05:00Z'\nexport HOP_PORTS='20000-40000'\n"
                      "bash /opt/vorn/deploy-proxy.sh --out-dir /home/ubuntu\n"),
            std::string::npos);
}

TEST(UserData, TheXHTTPInboundReachesTheScriptAsItsPortAndPath) {
  std::string with =
      decodeUserData(buildUserDataWithScript("", "a.b", secrets(), {.xhttp = xhttpInbound}));
  EXPECT_NE(with.find("\nexport XHTTP_PORT='2083'\nexport XHTTP_PATH='/Qm3xT8vLp2Zr6Wc9Nk4Hd1'\n"
                      "bash /opt/vorn/deploy-proxy.sh --out-dir /home/ubuntu\n"),
            std::string::npos);
  EXPECT_EQ(decodeUserData(buildUserDataWithScript("", "a.b", secrets())).find("XHTTP"),
            std::string::npos);
}

TEST(UserData, SizeLimitIsOnTheGzippedBytes) {
  EXPECT_NO_THROW(checkUserDataSize(16384));
  EXPECT_EQ(errorOf([] { checkUserDataSize(16385); }),
            "user data is 16385 bytes gzipped, over the EC2 limit of 16384; deploy-proxy.sh has "
            "grown too large to ship inline");
  // Random text does not compress below the limit.
  std::string noise = base64Std(randomBytes(30000));
  EXPECT_TRUE(errorOf([&] {
                buildUserDataWithScript(noise, "a.b", secrets());
              }).starts_with("user data is "));
}

TEST(UserData, DecodeErrors) {
  EXPECT_TRUE(
      errorOf([] { decodeUserData("not base64!"); }).starts_with("decode base64 user data: "));
  EXPECT_TRUE(errorOf([] {
                decodeUserData(base64Std("plain text, not gzip"));
              }).starts_with("open gzip user data: "));
  std::string truncated = gzipCompress("hello hello hello", 12);
  truncated.resize(truncated.size() - 6);
  EXPECT_TRUE(
      errorOf([&] { decodeUserData(base64Std(truncated)); }).starts_with("decompress user data: "));
  EXPECT_EQ(gzippedLen("####"), -1);
  EXPECT_EQ(gzippedLen(base64Std("12345")), 5);
}

TEST(Gzip, HeaderHasNoNameAndZeroTime) {
  std::string gz = gzipCompress("payload", 12);
  EXPECT_EQ(gz.substr(0, 3), "\x1f\x8b\x08");        // one deflate member
  EXPECT_EQ(static_cast<unsigned char>(gz[3]), 0);   // FLG: no name, no comment, no extra
  EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0'));  // MTIME
  EXPECT_EQ(testing::runTool("gzip -dc", gz).output, "payload");
}

// A member that says it holds more than any user data could is refused
// before anything is allocated for it.
TEST(Gzip, DecompressesUpToOneMebibyte) {
  std::string mebibyte(1 << 20, 'x');
  EXPECT_EQ(gzipDecompress(gzipCompress(mebibyte, 12)), mebibyte);
  EXPECT_EQ(errorOf([&] { gzipDecompress(gzipCompress(mebibyte + "x", 12)); }),
            "decompress user data: gzip: the trailer gives 1048577 bytes, over the limit of "
            "1048576");
  std::string liar = gzipCompress("short", 12);
  liar[liar.size() - 4] = 6;  // ISIZE one more than the data
  EXPECT_EQ(errorOf([&] { gzipDecompress(liar); }),
            "decompress user data: gzip: invalid or truncated data");
}

}  // namespace
}  // namespace vorn
