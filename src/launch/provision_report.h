// What the server's console says about its provisioning. The server script
// prints "vorn-provision: step N/M <what>", then "vorn-provision: ready" or
// "vorn-provision: failed at step N/M <what>: <reason>"; the console carries
// them among the boot messages, colours and whatever else the machine wrote.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The console text as lines safe to print: escape sequences (CSI, OSC and
// the other ESC forms) removed, a line overwritten through carriage returns
// reduced to what was written last, other control characters and bytes that
// are not UTF-8 escaped as terminalSafe does.
std::vector<std::string> cleanConsole(std::string_view raw);

// The last `count` lines; all of them when count is 0.
std::vector<std::string> lastLines(const std::vector<std::string>& lines, std::size_t count);

struct ProvisionReport {
  enum class State { None, Step, Ready, Failed };
  State state = State::None;
  // The latest marker without its prefix: "step 3/9 installing packages",
  // "ready", "failed at step ..."; empty for None.
  std::string marker{};
  // "step N/M" of a Step or Failed marker; 0 otherwise.
  int step = 0;
  int steps = 0;

  // "provisioning: <marker>", or that no marker was found yet.
  std::string summary() const;
};

// A marker's text is kept to this many bytes (and "...").
inline constexpr std::size_t maxMarkerBytes = 512;

// The latest marker in the cleaned lines. A marker counts only at the start
// of its line, after the kernel's time stamp and the journal's name of the
// writer where the console puts them ("[ 31.5] cloud-init[1203]: ").
ProvisionReport readProvisionReport(std::span<const std::string> lines);

// The latest line of the traffic cap's meter ("vorn-traffic: 90% of 1TB
// used", "vorn-traffic: cap 1TB reached, stopping", or its complaint) as
// "traffic: <text>", read as markers are; nullopt when there is none.
std::optional<std::string> readTrafficLine(std::span<const std::string> lines);

// Whether the meter's latest line of this boot says the cap was reached and
// the server is stopping.
bool trafficCapReached(std::span<const std::string> lines);

// What the install script found of the cover site (REALITY's target) from
// the server: "vorn-cover: reached <domain>" or "vorn-cover: unreachable
// <domain>", read as markers are.
struct CoverSiteReport {
  bool reached = false;
  std::string domain;

  // "cover site: <domain> reached from the server", or what its being
  // unreachable breaks.
  std::string text() const;
};

// The latest such line; nullopt when there is none.
std::optional<CoverSiteReport> readCoverSite(std::span<const std::string> lines);

// What heads a console: the provisioning summary, and below it the cover
// site's report and the latest traffic line when there are.
std::string consoleSummary(std::span<const std::string> lines);

// The lines from the kernel's banner of the latest boot on; all of them when
// there is none. A console outlives a stop and start, so the lines before it
// tell of an earlier boot.
std::span<const std::string> thisBoot(std::span<const std::string> lines);

}  // namespace vorn
