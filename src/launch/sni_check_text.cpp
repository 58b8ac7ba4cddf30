#include <fmt/format.h>

#include "base/terminal_text.h"
#include "launch/sni_check.h"

namespace vorn {

namespace {

std::string addressLine(const SniCheck& check) {
  if (check.address.empty()) return "unresolved";
  std::string where = !check.inRegion
                          ? fmt::format("whether in {}'s AWS ranges is unknown", check.region)
                      : *check.inRegion ? fmt::format("in {}'s AWS ranges", check.region)
                                        : fmt::format("outside {}'s AWS ranges", check.region);
  return fmt::format("{} ({})", check.address, where);
}

const char* mark(const SniPoint& p) { return p.ok ? "ok  " : p.hard ? "FAIL" : "warn"; }

std::string verdictLine(const SniCheck& check) {
  auto count = [&](bool hard) {
    return std::count_if(check.points.begin(), check.points.end(),
                         [&](const SniPoint& p) { return p.hard == hard && !p.ok; });
  };
  if (!check.fit()) {
    auto n = count(true);
    return fmt::format("unfit for REALITY: {} hard requirement{} fail{}", n, n == 1 ? "" : "s",
                       n == 1 ? "s" : "");
  }
  if (auto n = count(false); n > 0) {
    return fmt::format("fit for REALITY, with {} warning{}", n, n == 1 ? "" : "s");
  }
  return "fit for REALITY";
}

}  // namespace

std::string sniCheckText(const SniCheck& check) {
  std::string text = fmt::format("REALITY target {}\n  address    {}\n", check.domain,
                                 terminalSafe(addressLine(check)));
  if (check.handshake) text += fmt::format("  handshake  {} ms\n", check.handshake->count());
  text += "\n";
  for (const SniPoint& p : check.points) {
    text += fmt::format("  {}  {:<12} {}\n", mark(p), p.name, terminalSafe(p.detail));
  }
  return text + "\n  " + verdictLine(check) + "\n";
}

}  // namespace vorn
