#include "artifacts/sheet.h"

#include <fmt/format.h>

#include "artifacts/cdn_clients.h"
#include "artifacts/known_hosts.h"
#include "artifacts/singbox.h"
#include "base/byte_size.h"
#include "base/error.h"
#include "base/files.h"
#include "base/shell_quote.h"
#include "settings.h"

namespace vorn {

namespace {

const std::string doubleRule(69, '=');
const std::string singleRule(50, '-');
// Where the user data on the server logs the provisioning.
constexpr std::string_view provisionLog = "/var/log/vorn-provision.log";

// Appends lines, each ended by "\n".
class Lines {
 public:
  template <typename... Args>
  Lines& add(fmt::format_string<Args...> format, Args&&... args) {
    text_ += fmt::format(format, std::forward<Args>(args)...);
    text_ += '\n';
    return *this;
  }
  Lines& heading(std::string_view title) {
    return add("{}", singleRule).add("{}", title).add("{}", singleRule);
  }
  std::string str() const { return text_; }

 private:
  std::string text_;
};

void appendSSH(Lines& out, const Deployment& d, const std::string& ip) {
  // With a pinned key, "-i" follows the host checks: "ssh -o ... -i".
  std::string ssh = "ssh" + pinnedHostArguments(d);
  if (!d.KeyPath.empty()) {
    std::string key = shellQuote(d.KeyPath);
    out.add("  {} -i {} ubuntu@{}", ssh, key, ip)
        .add("  {} -D 1080 -N -C -p 8443 -i {} ubuntu@{}", ssh, key, ip);
  } else if (!d.KeyName.empty()) {
    out.add("  {} -i <your {} key> ubuntu@{}", ssh, shellQuote(d.KeyName), ip);
  } else if (d.SSHHostKey.empty()) {
    out.add("  (no key pair was attached to this instance: it cannot be changed)");
  } else {
    // A dry run's: the launch would make the key pair.
    out.add("  (no key pair was attached to this instance)");
  }
}

// The hopping range beside Hysteria's port, or nothing without one.
std::string hopSuffix(const ClientParams& p) {
  return p.HopPorts ? " + " + formatPortRange(*p.HopPorts) : "";
}

// What the distribution hands out, first: it is what a device imports once
// and keeps, whatever becomes of the server's address.
void appendSubscription(Lines& out, const ClientParams& p, const Deployment& d) {
  CdnClientLinks links = cdnClientLinks(p, d.ID);
  out.heading("SUBSCRIPTION  - import once; it follows a new address")
      .add("")
      .add("SUBSCRIPTION URL:")
      .add("{}", links.subscriptionURL)
      .add("")
      .add("SING-BOX IMPORT LINK:")
      .add("{}", links.importLink)
      .add("")
      .add("  Both come through CloudFront and stay the same after \"vorn reip\":")
      .add("  the apps fetch them again by themselves and find the new address.")
      .add("");
}

// A record launched with a CDN route whose distribution CloudFront did not make.
void appendPendingCdnRoute(Lines& out, const Deployment& d) {
  out.heading("CDN ROUTE  - not made yet")
      .add("")
      .add("CloudFront has not made this server's distribution, so there is no")
      .add("subscription or CDN link yet; the direct links below work.")
      .add("Create it with:  vorn cdn {}", d.ID)
      .add("");
}

void appendXHTTPLink(Lines& out, const ClientParams& p) {
  out.heading(fmt::format("3) VLESS + REALITY + XHTTP  (TCP {})  - when TCP connections stall",
                          *p.XHTTPPort))
      .add("")
      .add("{}", xhttpLink(p))
      .add("")
      .add("  Only the apps built on Xray speak XHTTP: v2rayN (Windows), v2rayNG")
      .add("  (Android), Streisand, Shadowrocket (iOS), Hiddify (all platforms).")
      .add("  sing-box has no XHTTP, so the sing-box files leave this link out.")
      .add("");
}

void appendCdnLink(Lines& out, const ClientParams& p) {
  out.heading(fmt::format(
                  "{}) VMESS + WEBSOCKET VIA CLOUDFRONT  (TCP 443)  - when the address is blocked",
                  p.hasXHTTP() ? 4 : 3))
      .add("")
      .add("{}", cdnLink(p))
      .add("");
  if (p.hasCdnXHTTP()) {
    out.add("VMESS + XHTTP ({}) VIA CLOUDFRONT, for the apps built on Xray:", cdnXHTTPMode)
        .add("{}", cdnXHTTPLink(p))
        .add("");
  }
  out.add("  CloudFront ({}) sees your device's address,", p.CdnDomain)
      .add("  when and how much it sends, the Host and path of each request, and")
      .add("  the subscription's contents (the links, secrets included). It never")
      .add("  sees what goes through the proxy: VMess encrypts that end to end")
      .add("  between your device and the server.")
      .add("");
}

void appendApps(Lines& out, const ClientParams& p, const Deployment& d) {
  out.add("Apps:");
  if (p.hasCdnRoute()) {
    out.add("  sing-box (Android, iOS, macOS) imports profiles, not links: open the")
        .add("  SING-BOX IMPORT LINK on the device or scan its code, or import")
        .add("  sing-box-{}.json as a file.", d.ID)
        .add("")
        .add("  These add the SUBSCRIPTION URL as a subscription, which brings every")
        .add("  link and follows a new address: v2rayN (Windows), v2rayNG (Android),")
        .add("  Streisand, Shadowrocket (iOS), Hiddify (all platforms).")
        .add("")
        .add("  They also take the links one by one - paste them, or scan the codes")
        .add("  that \"vorn creds {} --qr\" shows:", d.ID);
  } else {
    out.add("  sing-box (Android, iOS, macOS) imports profiles, not links: import")
        .add("  sing-box-{}.json as a file, or a remote profile URL.", d.ID)
        .add("")
        .add("  These take the links - paste them, or scan the codes that")
        .add("  \"vorn creds {} --qr\" shows:", d.ID);
  }
  out.add("    Shadowrocket, Streisand (iOS) ... the PHONE link")
      .add("    v2rayNG (Android) ............... the PHONE link")
      .add("    Hiddify (all platforms) ......... the PHONE or LAPTOP link")
      .add("    v2rayN (Windows) ................ the LAPTOP link")
      .add("  Add the HYSTERIA2 link as well, to switch to when VLESS is blocked.");
  if (p.hasXHTTP()) {
    out.add("  In the apps built on Xray, add the XHTTP link too, for when TCP stalls.");
  }
  if (p.hasCdnRoute()) out.add("  Add the CDN link too, for when the server's address is blocked.");
  if (p.HopPorts) out.add("  (v2rayNG and v2rayN refuse a HYSTERIA2 link with a port range.)");
}

void appendVMessParameters(Lines& out, const ClientParams& p) {
  const CdnSecrets& s = *p.Secrets->Cdn;
  out.add("")
      .add("VMess via CloudFront:")
      .add("  Address ............ {}", p.CdnDomain)
      .add("  Port ............... 443 (TCP)")
      .add("  UUID ............... {}", s.VMessUUID)
      .add("  AlterId ............ 0")
      .add("  Security ........... aes-128-gcm")
      .add("  Transport .......... ws")
      .add("  Path ............... {}", s.WSPath)
      .add("  Host ............... {}", p.CdnDomain)
      .add("  TLS ................ tls, SNI {}", p.CdnDomain);
  if (p.hasCdnXHTTP()) {
    out.add("  (XHTTP: Transport xhttp, Path {}, Mode {})", p.Secrets->XHTTPPath, cdnXHTTPMode);
  }
}

void appendXHTTPParameters(Lines& out, const ClientParams& p) {
  const Secrets& s = *p.Secrets;
  out.add("")
      .add("VLESS over XHTTP (the phone's UUID and ShortId, no Flow):")
      .add("  Port ............... {} (TCP)", *p.XHTTPPort)
      .add("  UUID ............... {}", s.UUIDPhone)
      .add("  Transport .......... xhttp")
      .add("  Path ............... {}", s.XHTTPPath)
      .add("  Mode ............... auto")
      .add("  Security ........... reality, as above")
      .add("  ShortId ............ {}", s.ShortIDPhone);
}

void createArtifactDir(const std::string& dir) {
  try {
    makeDirs(dir, 0700);
  } catch (const Error& e) {
    throw wrapf(e, "create {}: ", dir);
  }
}

}  // namespace

std::string expiryText(const Timestamp& expiresAt, const Timestamp& now) {
  std::int64_t seconds = expiresAt.unixSeconds - now.unixSeconds;
  if (seconds <= 0) return fmt::format("expires {} (passed)", formatRFC3339(expiresAt));
  // Counted in minutes, not as a Duration: nanoseconds overflow past 292 years.
  std::int64_t minutes = (seconds + 30) / 60;
  std::string left = minutes == 0   ? "0s"
                     : minutes < 60 ? fmt::format("{}m", minutes)
                                    : fmt::format("{}h{}m", minutes / 60, minutes % 60);
  return fmt::format("expires {} (in {})", formatRFC3339(expiresAt), left);
}

std::string CredentialsText(const ClientParams& p, const Deployment& d) {
  const Secrets& s = *p.Secrets;
  Lines out;
  out.add("{}", doubleRule)
      .add(" PROXY ACCESS - server {}", p.IP)
      .add(" deployment {}  |  {} / {}", d.ID, d.Region, d.InstanceType)
      .add(" created {}", formatRFC3339(d.CreatedAt));
  if (d.ExpiresAt) out.add(" {}", expiryText(*d.ExpiresAt, Timestamp::now()));
  if (d.MaxTrafficBytes) out.add(" traffic cap {}/month", formatByteSize(*d.MaxTrafficBytes));
  out.add("{}", doubleRule).add("");
  if (p.hasCdnRoute()) {
    appendSubscription(out, p, d);
  } else if (d.Cdn) {
    appendPendingCdnRoute(out, d);
  }
  out.heading(
         fmt::format("1) VLESS + REALITY  (TCP 443)  - primary, looks like HTTPS to {}", p.SNI))
      .add("")
      .add("PHONE:")
      .add("{}", phoneLink(p))
      .add("")
      .add("LAPTOP:")
      .add("{}", laptopLink(p))
      .add("")
      .heading(fmt::format("2) HYSTERIA2  (UDP 443{})  - fallback, much faster on lossy links",
                           hopSuffix(p)))
      .add("")
      .add("{}", hysteria2Link(p))
      .add("");
  if (p.hasXHTTP()) appendXHTTPLink(out, p);
  if (p.hasCdnRoute()) appendCdnLink(out, p);
  out.heading("HOW TO CONNECT")
      .add("")
      .add("Mac:")
      .add("  1. brew install sing-box            (Homebrew: {})", settings::packageManagerURL)
      .add("  2. sing-box run -c sing-box-{}.json", d.ID)
      .add("")
      .add("  That file is saved next to this one. Leave the window open, then set")
      .add("  your browser or system SOCKS5 proxy to 127.0.0.1 port 1080.")
      .add("  Ctrl-C in that window disconnects. The same file works with sing-box")
      .add("  on Linux and Windows.")
      .add("");
  appendApps(out, p, d);
  out.add("")
      .add("If it does not connect, wait a few minutes: the server finishes")
      .add("installing itself after launch.")
      .add("")
      .heading("RAW PARAMETERS (if you must enter them by hand)")
      .add("Server / IP .......... {}", p.IP)
      .add("Port ................. 443 (TCP for VLESS, UDP for Hysteria2)")
      .add("")
      .add("VLESS:")
      .add("  Protocol ........... VLESS")
      .add("  UUID (phone) ....... {}", s.UUIDPhone)
      .add("  UUID (laptop) ...... {}", s.UUIDLaptop)
      .add("  Encryption ......... none")
      .add("  Flow ............... xtls-rprx-vision")
      .add("  Transport .......... tcp")
      .add("  Security ........... reality")
      .add("  SNI / ServerName ... {}", p.SNI)
      .add("  Fingerprint ........ {}", p.Fingerprint)
      .add("  PublicKey (pbk) .... {}", s.RealityPublicKey)
      .add("  ShortId (phone) .... {}", s.ShortIDPhone)
      .add("  ShortId (laptop) ... {}", s.ShortIDLaptop);
  if (p.hasXHTTP()) appendXHTTPParameters(out, p);
  out.add("")
      .add("Hysteria2:")
      .add("  Password ........... {}", s.HY2Password)
      .add("  Obfs type .......... salamander")
      .add("  Obfs password ...... {}", s.HY2ObfsPassword)
      .add("  SNI ................ {}", p.SNI)
      .add("  Insecure ........... true  (REQUIRED - cert is self-signed)")
      .add("  pinSHA256 .......... {}", s.CertPin);
  if (p.HopPorts) {
    out.add("  Port hopping ....... {} (UDP, to 443; hop every 30s)", formatPortRange(*p.HopPorts));
  }
  if (p.hasCdnRoute()) appendVMessParameters(out, p);
  out.add("")
      .add("SERVER-SIDE SECRETS (never put these in a client):")
      .add("  REALITY private key  {}", s.RealityPrivateKey)
      .add("")
      .heading("SSH");
  appendSSH(out, d, p.IP);
  out.add("")
      .add("  Provisioning log on the box: {}", provisionLog)
      .add("  sudo systemctl status xray hysteria-server nginx")
      .add("")
      .add("{}", singleRule)
      .add("  Generated by Vorn - {}", settings::productURL);
  return out.str();
}

ArtifactPaths artifactPaths(const std::string& dir, const std::string& id) {
  return {joinPath(dir, fmt::format("proxy-credentials-{}.txt", id)),
          joinPath(dir, fmt::format("sing-box-{}.json", id))};
}

ArtifactPaths WriteArtifacts(const Deployment& d, const std::string& outDir) {
  ClientParams p = d.Params();
  checkDeploymentID(d.ID);
  std::string dir = outDir.empty() ? StateDir() : outDir;
  createArtifactDir(dir);
  auto write = [](const std::string& path, std::string_view content) {
    try {
      replaceFile(path, content, 0600);
    } catch (const Error& e) {
      throw wrapf(e, "write {}: ", path);
    }
  };
  ArtifactPaths paths = artifactPaths(dir, d.ID);
  write(paths.credPath, CredentialsText(p, d));
  write(paths.singboxPath, SingBoxConfig(p) + "\n");
  return paths;
}

void CheckArtifactDir(const std::string& outDir) {
  createArtifactDir(outDir);
  probeWritable(outDir);
}

}  // namespace vorn
