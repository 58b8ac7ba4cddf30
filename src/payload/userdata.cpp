#include "payload/userdata.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/byte_size.h"
#include "base/encoding.h"
#include "base/error.h"
#include "base/port_range.h"
#include "base/quote.h"
#include "base/timestamp.h"
#include "payload/assets.h"
#include "payload/gzip.h"
#include "payload/template.h"

namespace vorn {

namespace {

constexpr std::string_view certDelimiter = "VORN_CERT_EOF";
constexpr std::string_view keyDelimiter = "VORN_KEY_EOF";

// Every value goes into the script unescaped, so refuse what could end its
// here-document or its single quotes early.
void checkInsertedValues(std::string_view script, std::string_view sni, const Secrets& s,
                         const UserDataOptions& options) {
  if (script.find(scriptDelimiter) != std::string_view::npos) {
    throw errorf("deploy-proxy.sh contains the heredoc delimiter {}; change scriptDelimiter",
                 goQuote(scriptDelimiter));
  }
  for (auto delimiter : {certDelimiter, keyDelimiter}) {
    if (s.CertPEM.find(delimiter) != std::string::npos ||
        s.KeyPEM.find(delimiter) != std::string::npos) {
      throw errorf("certificate material contains the delimiter {}", goQuote(delimiter));
    }
  }
  if (sni.find_first_of("'\\\n") != std::string_view::npos) {
    throw errorf("invalid SNI {}: quotes, backslashes and newlines are not allowed", goQuote(sni));
  }
  // The script turns exactly this form into a systemd calendar time.
  const std::string& expiresAt = options.expiresAt;
  std::optional<Timestamp> expiry = parseRFC3339(expiresAt);
  if (!expiresAt.empty() &&
      !(expiry && expiry->offsetSeconds == 0 && formatRFC3339(*expiry) == expiresAt)) {
    throw errorf("invalid expiry time {}: want UTC whole seconds like 2006-01-02T15:04:05Z",
                 goQuote(expiresAt));
  }
  if (options.fingerprint.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") !=
      std::string::npos) {
    throw errorf("invalid fingerprint {}: lower-case letters and digits only",
                 goQuote(options.fingerprint));
  }
}

struct Export {
  std::string_view name;
  std::string value;
};

// The variables the script gets for the options given, and nothing for
// those left out, so that a server without them gets the same user data as
// before they existed.
std::vector<Export> optionExports(const UserDataOptions& options) {
  std::vector<Export> exports;
  if (!options.sshHostKey.empty()) {
    std::string_view pem = options.sshHostKey;
    exports.push_back({"SSH_HOST_KEY", std::string(pem.substr(0, pem.find_last_not_of('\n') + 1))});
  }
  if (!options.expiresAt.empty()) exports.push_back({"EXPIRES_AT", options.expiresAt});
  if (options.hopPorts) exports.push_back({"HOP_PORTS", formatPortRange(*options.hopPorts)});
  if (options.maxTrafficBytes) {
    exports.push_back({"MAX_TRAFFIC_BYTES", std::to_string(*options.maxTrafficBytes)});
    exports.push_back({"MAX_TRAFFIC_LABEL", formatByteSize(*options.maxTrafficBytes)});
  }
  if (!options.fingerprint.empty()) exports.push_back({"FINGERPRINT", options.fingerprint});
  if (const auto& cdn = options.cdn) {
    exports.push_back({"CDN_VMESS_UUID", cdn->secrets.VMessUUID});
    exports.push_back({"CDN_WS_PATH", cdn->secrets.WSPath});
    exports.push_back({"CDN_ORIGIN_TOKEN", cdn->secrets.OriginToken});
    exports.push_back({"CDN_SUB_PATH", cdn->secrets.SubPath});
    exports.push_back({"CDN_SUBSCRIPTION", cdn->subscriptionTemplate});
    exports.push_back({"CDN_SING_BOX_PROFILE", cdn->singBoxProfileTemplate});
  }
  if (const auto& xhttp = options.xhttp) {
    exports.push_back({"XHTTP_PORT", std::to_string(xhttp->port)});
    exports.push_back({"XHTTP_PATH", xhttp->path});
  }
  return exports;
}

// One line of its own for each (the subscription's files several), before
// the script runs; a quote would end the value early.
std::string exportLines(const std::vector<Export>& exports) {
  std::string lines;
  for (const Export& e : exports) {
    if (e.value.find('\'') != std::string::npos) {
      throw errorf("the value of {} holds a single quote", e.name);
    }
    lines += fmt::format("export {}='{}'\n", e.name, e.value);
  }
  return lines;
}

std::string render(std::string_view script, std::string_view sni, const Secrets& s,
                   const UserDataOptions& options) {
  std::optional<TextTemplate> tmpl;
  try {
    tmpl.emplace("userdata", assets::userDataTemplate);
  } catch (const Error& e) {
    throw Error("parse user-data template: ", e);
  }
  std::string_view trimmed = script.substr(0, script.find_last_not_of('\n') + 1);
  try {
    return tmpl->render({
        {"Delimiter", std::string(scriptDelimiter)},
        {"LogPath", std::string(provisionLogPath)},
        {"Script", std::string(trimmed)},
        {"SNI", std::string(sni)},
        {"UUIDPhone", s.UUIDPhone},
        {"UUIDLaptop", s.UUIDLaptop},
        {"ShortIDPhone", s.ShortIDPhone},
        {"ShortIDLaptop", s.ShortIDLaptop},
        {"RealityPrivateKey", s.RealityPrivateKey},
        {"HY2Password", s.HY2Password},
        {"HY2ObfsPassword", s.HY2ObfsPassword},
        {"CertPEM", s.CertPEM},
        {"KeyPEM", s.KeyPEM},
        {"OptionExports", exportLines(optionExports(options))},
    });
  } catch (const Error& e) {
    throw Error("render user-data: ", e);
  }
}

}  // namespace

void checkUserDataSize(std::size_t gzippedBytes) {
  if (gzippedBytes > maxUserDataBytes) {
    throw errorf(
        "user data is {} bytes gzipped, over the EC2 limit of {}; deploy-proxy.sh has grown too "
        "large to ship inline",
        gzippedBytes, maxUserDataBytes);
  }
}

std::string buildUserDataWithScript(std::string_view script, std::string_view sni, const Secrets& s,
                                    const UserDataOptions& options) {
  checkInsertedValues(script, sni, s, options);
  std::string gzipped = gzipCompress(render(script, sni, s, options), 12);
  checkUserDataSize(gzipped.size());
  return base64Std(gzipped);
}

std::string deployScript(const UserDataOptions& options) {
  std::vector<Export> exports = optionExports(options);
  auto exported = [&](std::string_view name) {
    return std::ranges::any_of(exports, [&](const Export& e) { return e.name == name; });
  };
  std::string script;
  for (const assets::ScriptPart& part : assets::deployScriptParts) {
    if (part.standaloneOnly) continue;
    if (part.switchedOnBy.empty() || exported(part.switchedOnBy)) script += part.text;
  }
  return script;
}

std::string BuildUserData(std::string_view sni, const Secrets& s, const UserDataOptions& options) {
  return buildUserDataWithScript(deployScript(options), sni, s, options);
}

std::string decodeUserData(std::string_view b64) {
  auto gzipped = decodeBase64Std(b64);
  if (!gzipped) throw Error("decode base64 user data: ", Error("illegal base64 data"));
  return gzipDecompress(*gzipped);
}

long gzippedLen(std::string_view b64) {
  auto gzipped = decodeBase64Std(b64);
  return gzipped ? static_cast<long>(gzipped->size()) : -1;
}

}  // namespace vorn
