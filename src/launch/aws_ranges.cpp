#include "launch/aws_ranges.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/http_get.h"

namespace vorn {

namespace {

// The document is about 2 MB; far more is no such document.
constexpr std::size_t maxDocumentBytes = 32 << 20;

struct RangeAddress {
  int family = 0;
  std::array<std::uint8_t, 16> bytes{};
};

bool readAddress(const std::string& text, RangeAddress& out) {
  if (inet_pton(AF_INET, text.c_str(), out.bytes.data()) == 1) {
    out.family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), out.bytes.data()) == 1) {
    out.family = AF_INET6;
    return true;
  }
  return false;
}

bool readPrefix(const std::string& cidr, AwsPrefix& out) {
  std::size_t slash = cidr.find('/');
  if (slash == std::string::npos) return false;
  RangeAddress network;
  if (!readAddress(cidr.substr(0, slash), network)) return false;
  std::string bits = cidr.substr(slash + 1);
  int maxBits = network.family == AF_INET ? 32 : 128;
  if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int length = std::stoi(bits);
  if (length > maxBits) return false;
  out.family = network.family;
  out.network = network.bytes;
  out.length = length;
  return true;
}

bool contains(const AwsPrefix& prefix, const RangeAddress& address) {
  if (prefix.family != address.family) return false;
  int whole = prefix.length / 8;
  for (int i = 0; i < whole; ++i) {
    if (prefix.network[i] != address.bytes[i]) return false;
  }
  int rest = prefix.length % 8;
  if (rest == 0) return true;
  auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (prefix.network[whole] & mask) == (address.bytes[whole] & mask);
}

std::string textMember(const nlohmann::json& entry, const char* name) {
  auto found = entry.find(name);
  return found != entry.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

AwsRanges AwsRanges::parse(std::string_view json) {
  nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (!document.is_object()) throw Error("not AWS's ip-ranges document: no JSON object");
  AwsRanges ranges;
  bool found = false;
  for (auto [list, key] : {std::pair{"prefixes", "ip_prefix"}, {"ipv6_prefixes", "ipv6_prefix"}}) {
    auto entries = document.find(list);
    if (entries == document.end() || !entries->is_array()) continue;
    found = true;
    for (const nlohmann::json& entry : *entries) {
      if (!entry.is_object()) continue;
      AwsPrefix prefix{.region = textMember(entry, "region"),
                       .service = textMember(entry, "service")};
      if (readPrefix(textMember(entry, key), prefix)) ranges.prefixes_.push_back(prefix);
    }
  }
  if (!found) throw Error("not AWS's ip-ranges document: no \"prefixes\"");
  return ranges;
}

AddressPlace AwsRanges::place(const std::string& ip, const std::string& region) const {
  AddressPlace place;
  RangeAddress address;
  if (!readAddress(ip, address)) return place;
  for (const AwsPrefix& prefix : prefixes_) {
    if (!contains(prefix, address)) continue;
    if (prefix.service == "CLOUDFRONT") place.cloudFront = true;
    if (prefix.region == region) place.inRegion = true;
  }
  return place;
}

AwsRanges fetchAwsRanges(const Context& ctx, const std::string& url,
                         std::chrono::milliseconds timeout) {
  HttpAnswer answer = HttpGetClient({.timeout = timeout, .userAgent = ""}).get(ctx, url);
  if (answer.status() != 200) throw errorf("{} answered status {}", url, answer.status());
  std::string body;
  char buffer[16 << 10];
  while (std::size_t n = answer.read(buffer, sizeof buffer)) {
    body.append(buffer, n);
    if (body.size() > maxDocumentBytes) throw errorf("{} sent more than 32 MB", url);
  }
  return AwsRanges::parse(body);
}

}  // namespace vorn
