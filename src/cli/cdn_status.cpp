#include "cli/cdn_status.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/http_get.h"
#include "base/http_upgrade.h"
#include "base/quote.h"
#include "base/terminal_text.h"

namespace vorn {

namespace {

constexpr std::chrono::seconds cdnProbeTimeout{10};

DistributionState askCloudFront(const Context& ctx, const Deployment& record) {
  DistributionState state;
  try {
    state.found =
        Distributions(NewAWS(ctx, record.Region, Auth{})).Get(ctx, record.Cdn->DistributionID);
  } catch (const Error& e) {
    state.missing = e.hasFaultCode("NoSuchDistribution");
    if (!state.missing) state.error = e.message();
  }
  return state;
}

std::string urlBase(const std::string& domain) {
  const char* base = std::getenv(cdnURLVariable);
  return base != nullptr && *base != '\0' ? base : "https://" + domain;
}

ProbeResult answered(const char* label, int status, int expected, const char* meaning) {
  ProbeResult result{.protocol = "https", .port = 443, .label = label};
  result.open = status == expected;
  result.detail = result.open ? fmt::format("{} {}", status, meaning)
                              : fmt::format("answered {}, not {}", status, expected);
  return result;
}

// The label names what was asked; the URL, secret path and all, is left out.
ProbeResult unreachable(const char* label, const std::string& url, const Error& e) {
  std::string why = e.message();
  std::string asked = "Get " + goQuote(url) + ": ";
  if (why.starts_with(asked)) why.erase(0, asked.size());
  return {.protocol = "https", .port = 443, .label = label, .detail = why};
}

ProbeResult subscriptionProbe(const Context& ctx, std::string url) {
  constexpr const char* label = "subscription";
  try {
    HttpGetClient client({.timeout = cdnProbeTimeout, .userAgent = "vorn"});
    return answered(label, client.get(ctx, url).status(), 200, "OK");
  } catch (const Error& e) {
    return unreachable(label, url, e);
  }
}

ProbeResult webSocketProbe(const Context& ctx, std::string url) {
  constexpr const char* label = "CDN WebSocket";
  try {
    return answered(label, webSocketUpgradeStatus(ctx, url, cdnProbeTimeout), 101,
                    "Switching Protocols");
  } catch (const Error& e) {
    return unreachable(label, url, e);
  }
}

std::string stateText(const Deployment& record, const DistributionState& state) {
  if (state.missing) return "not found";
  if (!state.error.empty()) return "unknown: " + state.error;
  if (!state.found) return fmt::format("none recorded; 'vorn cdn {}' creates it", record.ID);
  if (!state.found->Enabled) return "disabled";
  if (!state.found->deployed()) return "deploying (" + state.found->Status + ")";
  return "deployed";
}

JsonValue nullIfEmpty(const std::string& text) {
  return text.empty() ? JsonValue() : JsonValue(text);
}

}  // namespace

CdnStatus::CdnStatus(const Context& ctx, const Deployment& record) : running_(ctx.withCancel()) {
  const CdnRoute& route = *record.Cdn;
  if (route.DistributionID.empty()) {
    std::promise<DistributionState> none;
    none.set_value({});
    distribution_ = none.get_future();
  } else {
    distribution_ = std::async(std::launch::async, askCloudFront, running_, record);
  }
  if (route.Domain.empty() || !record.Secrets || !record.Secrets->Cdn) return;
  const CdnSecrets& secrets = *record.Secrets->Cdn;
  std::string base = urlBase(route.Domain);
  probes_.push_back(std::async(std::launch::async, subscriptionProbe, running_,
                               base + "/" + secrets.SubPath + "/sub"));
  probes_.push_back(
      std::async(std::launch::async, webSocketProbe, running_, base + secrets.WSPath));
}

CdnStatus::~CdnStatus() { running_.cancel(); }

DistributionState CdnStatus::distribution() { return distribution_.get(); }

std::vector<ProbeResult> CdnStatus::probes() {
  std::vector<ProbeResult> results;
  for (auto& probe : probes_) results.push_back(probe.get());
  return results;
}

std::string cdnLines(const Deployment& record, const DistributionState& state,
                     const std::vector<ProbeResult>& probes) {
  const CdnRoute& route = *record.Cdn;
  std::string name = route.DistributionID.empty() ? "  CloudFront distribution"
                                                  : fmt::format("  CloudFront distribution {} ({})",
                                                                route.DistributionID, route.Domain);
  // Errors carry what the network answered.
  std::vector<ProbeResult> shown = probes;
  for (ProbeResult& probe : shown) probe.detail = terminalSafe(probe.detail);
  return fmt::format("\n{}: {}\n{}", terminalSafe(name), terminalSafe(stateText(record, state)),
                     probeLines(shown));
}

JsonValue cdnJSON(const Deployment& record, const DistributionState& state) {
  const CdnRoute& route = *record.Cdn;
  const ManagedDistribution* found = state.found ? &*state.found : nullptr;
  return JsonValue::record()
      .add("distribution_id", nullIfEmpty(route.DistributionID))
      .add("domain", nullIfEmpty(route.Domain))
      .add("status", found           ? JsonValue(found->Status)
                     : state.missing ? JsonValue("NotFound")
                                     : JsonValue())
      .add("enabled", found ? JsonValue(found->Enabled) : JsonValue())
      .add("error", nullIfEmpty(state.error));
}

}  // namespace vorn
