#include "payload/userdata.h"

#include <optional>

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

// One line of its own before the script runs for each option given, or
// nothing at all, so that a server without them gets the same user data as
// before they existed.
std::string optionExports(const UserDataOptions& options) {
  std::string lines;
  if (!options.expiresAt.empty()) {
    lines += fmt::format("export EXPIRES_AT='{}'\n", options.expiresAt);
  }
  if (options.hopPorts) {
    lines += fmt::format("export HOP_PORTS='{}'\n", formatPortRange(*options.hopPorts));
  }
  if (options.maxTrafficBytes) {
    lines += fmt::format("export MAX_TRAFFIC_BYTES='{}'\nexport MAX_TRAFFIC_LABEL='{}'\n",
                         *options.maxTrafficBytes, formatByteSize(*options.maxTrafficBytes));
  }
  if (!options.fingerprint.empty()) {
    lines += fmt::format("export FINGERPRINT='{}'\n", options.fingerprint);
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
        {"OptionExports", optionExports(options)},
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
  std::string gzipped = gzipCompress(render(script, sni, s, options), 9);
  checkUserDataSize(gzipped.size());
  return base64Std(gzipped);
}

std::string BuildUserData(std::string_view sni, const Secrets& s, const UserDataOptions& options) {
  return buildUserDataWithScript(assets::deployScript, sni, s, options);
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
