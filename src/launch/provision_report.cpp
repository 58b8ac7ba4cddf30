#include "launch/provision_report.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/terminal_text.h"

namespace vorn {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

bool between(char c, char low, char high) { return c >= low && c <= high; }

// The end of a control string (OSC, DCS, SOS, PM, APC) that starts at
// `pos`: after its BEL or ESC \, or at the line's end when it has none.
std::size_t controlStringEnd(std::string_view s, std::size_t pos) {
  for (; pos < s.size() && s[pos] != '\n'; ++pos) {
    if (s[pos] == kBel) return pos + 1;
    if (s[pos] == kEsc && pos + 1 < s.size() && s[pos + 1] == '\\') return pos + 2;
  }
  return pos;
}

// The end of the escape sequence whose ESC is at `pos`.
std::size_t escapeEnd(std::string_view s, std::size_t pos) {
  std::size_t next = pos + 1;
  if (next == s.size()) return next;
  char kind = s[next];
  if (kind == '[') {  // CSI: parameters, intermediates, one final byte
    std::size_t end = next + 1;
    while (end < s.size() && between(s[end], 0x20, 0x3F)) ++end;
    return end < s.size() && between(s[end], 0x40, 0x7E) ? end + 1 : end;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    return controlStringEnd(s, next + 1);
  }
  std::size_t end = next;  // nF / Fp / Fe / Fs: intermediates, one final byte
  while (end < s.size() && between(s[end], 0x20, 0x2F)) ++end;
  return end < s.size() && between(s[end], 0x30, 0x7E) ? end + 1 : end;
}

std::string withoutEscapes(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) {
    if (raw[pos] == kEsc) {
      pos = escapeEnd(raw, pos);
    } else {
      out += raw[pos++];
    }
  }
  return out;
}

// What a terminal shows last of a line rewritten after carriage returns.
std::string_view lastWritten(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t cr = line.rfind('\r');
  return cr == std::string_view::npos ? line : line.substr(cr + 1);
}

// terminalSafe for one line, tabs kept as they are.
std::string safeLine(std::string_view line) {
  std::string out;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
    out += terminalSafe(line.substr(0, tab)) + '\t';
    line.remove_prefix(tab + 1);
  }
  return out + terminalSafe(line);
}

// Where a line's own text begins after the kernel's time stamp
// ("[   31.502416] "), if it has one.
std::string_view afterTimestamp(std::string_view line) {
  if (!line.starts_with('[')) return line;
  std::size_t end = line.find_first_not_of(" 0123456789.", 1);
  if (end == std::string_view::npos || line[end] != ']') return line;
  line.remove_prefix(end + 1);
  return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

bool isWriterChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// Where a line's message begins after the time stamp and the journal's
// name of the writer ("cloud-init[1203]: "), where it has them.
std::string_view messageOf(std::string_view line) {
  line = afterTimestamp(line);
  std::size_t name = 0;
  while (name < line.size() && isWriterChar(line[name])) ++name;
  std::size_t digits = name + 1;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  std::string_view rest = line.substr(std::min(digits, line.size()));
  bool writer = name > 0 && digits > name + 1 && line[name] == '[' && rest.starts_with("]: ");
  return writer ? rest.substr(3) : line;
}

// Removes `prefix` from the front of `text`, if it is there.
bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A decimal number of up to nine digits, taken from the front of `text`.
std::optional<int> consumeCount(std::string_view& text) {
  int value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])); ++digits) {
    if (digits == 9) return std::nullopt;
    value = value * 10 + (text[digits] - '0');
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

// A marker of any length is reported by its first maxMarkerBytes, cut
// before a character that does not fit.
std::string bounded(std::string_view marker) {
  if (marker.size() <= maxMarkerBytes) return std::string(marker);
  std::size_t cut = maxMarkerBytes;
  while (cut > 0 && (static_cast<unsigned char>(marker[cut]) & 0xC0) == 0x80) --cut;
  return std::string(marker.substr(0, cut)) + "...";
}

// The report a line holds, when it is a marker. Read in one pass without
// going back, since console lines can be of any length.
std::optional<ProvisionReport> markerOf(std::string_view line) {
  std::string_view text = messageOf(line);
  if (!consume(text, "vorn-provision: ")) return std::nullopt;
  std::string marker = bounded(text);
  using State = ProvisionReport::State;
  if (text == "ready") return ProvisionReport{.state = State::Ready, .marker = marker};
  ProvisionReport report{.state = State::Step, .marker = marker};
  if (!consume(text, "step ")) {
    if (!consume(text, "failed at step ")) return std::nullopt;
    report.state = State::Failed;
  }
  std::optional<int> step = consumeCount(text);
  if (!step || !consume(text, "/")) return std::nullopt;
  std::optional<int> steps = consumeCount(text);
  if (!steps || !consume(text, " ")) return std::nullopt;
  report.step = *step;
  report.steps = *steps;
  return report;
}

}  // namespace

std::vector<std::string> cleanConsole(std::string_view raw) {
  std::string text = withoutEscapes(raw);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    lines.push_back(safeLine(lastWritten(line)));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return lines;
}

std::vector<std::string> lastLines(const std::vector<std::string>& lines, std::size_t count) {
  if (count == 0 || count >= lines.size()) return lines;
  return {lines.end() - static_cast<std::ptrdiff_t>(count), lines.end()};
}

std::string ProvisionReport::summary() const {
  if (state == State::None) {
    return "provisioning: no report yet (the console is updated every few minutes on some "
           "instance types)";
  }
  return "provisioning: " + marker;
}

ProvisionReport readProvisionReport(std::span<const std::string> lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (std::optional<ProvisionReport> report = markerOf(*line)) return *report;
  }
  return {};
}

std::optional<std::string> readTrafficLine(std::span<const std::string> lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string_view text = messageOf(*line);
    if (consume(text, "vorn-traffic: ")) return "traffic: " + bounded(text);
  }
  return std::nullopt;
}

bool trafficCapReached(std::span<const std::string> lines) {
  std::optional<std::string> traffic = readTrafficLine(thisBoot(lines));
  return traffic && traffic->ends_with(" reached, stopping");
}

std::string CoverSiteReport::text() const {
  if (reached) return "cover site: " + domain + " reached from the server";
  return "cover site: " + domain +
         " NOT reachable from the server: REALITY cannot pass strangers on to it, so its "
         "handshakes fail; launch again with another --sni";
}

std::optional<CoverSiteReport> readCoverSite(std::span<const std::string> lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string_view text = messageOf(*line);
    if (!consume(text, "vorn-cover: ")) continue;
    bool reached = consume(text, "reached ");
    if (!reached && !consume(text, "unreachable ")) continue;
    return CoverSiteReport{.reached = reached, .domain = bounded(text)};
  }
  return std::nullopt;
}

std::string consoleSummary(std::span<const std::string> lines) {
  std::string summary = readProvisionReport(lines).summary();
  if (std::optional<CoverSiteReport> cover = readCoverSite(lines)) summary += "\n" + cover->text();
  if (std::optional<std::string> traffic = readTrafficLine(lines)) summary += "\n" + *traffic;
  return summary;
}

std::span<const std::string> thisBoot(std::span<const std::string> lines) {
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (afterTimestamp(lines[i]).starts_with("Linux version ")) return lines.subspan(i);
  }
  return lines;
}

}  // namespace vorn
