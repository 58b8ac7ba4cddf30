#include "base/duration.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

#include "base/error.h"

namespace vorn {

namespace {

constexpr std::uint64_t limit = std::uint64_t{1} << 63;

std::optional<std::uint64_t> unitNanoseconds(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1'000;
  if (unit == "ms") return 1'000'000;
  if (unit == "s") return 1'000'000'000;
  if (unit == "m") return 60'000'000'000;
  if (unit == "h") return 3'600'000'000'000;
  return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The time package's own quoting: non-ASCII and control bytes as \xNN.
std::string quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

Error invalid(std::string_view original) {
  return Error("time: invalid duration " + quote(original));
}

// Reads [0-9]* from the front of `s`; nullopt on overflow.
std::optional<std::uint64_t> leadingInt(std::string_view& s) {
  std::uint64_t x = 0;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (x > limit / 10) return std::nullopt;
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > limit) return std::nullopt;
  }
  s.remove_prefix(i);
  return x;
}

// Reads the digits after a decimal point; stops gaining precision on overflow.
std::pair<std::uint64_t, double> leadingFraction(std::string_view& s) {
  std::uint64_t x = 0;
  double scale = 1;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (overflow) continue;
    if (x > (limit - 1) / 10) {
      overflow = true;
      continue;
    }
    std::uint64_t y = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (y > limit) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
  return {x, scale};
}

// Reads one "<number><unit>" element and returns its nanoseconds.
std::uint64_t parseElement(std::string_view& s, std::string_view original) {
  if (s[0] != '.' && !isDigit(s[0])) throw invalid(original);
  std::size_t before = s.size();
  auto whole = leadingInt(s);
  if (!whole) throw invalid(original);
  bool pre = s.size() != before;
  std::uint64_t fraction = 0;
  double scale = 1;
  bool post = false;
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    std::size_t afterPoint = s.size();
    std::tie(fraction, scale) = leadingFraction(s);
    post = s.size() != afterPoint;
  }
  if (!pre && !post) throw invalid(original);

  std::size_t i = 0;
  while (i < s.size() && s[i] != '.' && !isDigit(s[i])) ++i;
  if (i == 0) throw Error("time: missing unit in duration " + quote(original));
  std::string_view unitText = s.substr(0, i);
  s.remove_prefix(i);
  auto unit = unitNanoseconds(unitText);
  if (!unit) {
    throw Error("time: unknown unit " + quote(unitText) + " in duration " + quote(original));
  }
  if (*whole > limit / *unit) throw invalid(original);
  std::uint64_t v = *whole * *unit;
  if (fraction > 0) {
    v += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                    (static_cast<double>(*unit) / scale));
    if (v > limit) throw invalid(original);
  }
  return v;
}

// Go's own layout: the text is built from the right end of a buffer.
class ReverseWriter {
 public:
  void put(std::string_view text) {
    pos_ -= text.size();
    text.copy(buffer_ + pos_, text.size());
  }
  void putInt(std::uint64_t v) {
    do {
      buffer_[--pos_] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
  }
  // Writes the fraction of v / 10^precision (".5", trailing zeros dropped)
  // and returns the whole part.
  std::uint64_t putFraction(std::uint64_t v, int precision) {
    bool printed = false;
    for (int i = 0; i < precision; ++i) {
      auto digit = v % 10;
      printed = printed || digit != 0;
      if (printed) buffer_[--pos_] = static_cast<char>('0' + digit);
      v /= 10;
    }
    if (printed) buffer_[--pos_] = '.';
    return v;
  }
  std::string text() const { return std::string(buffer_ + pos_, sizeof buffer_ - pos_); }

 private:
  char buffer_[40];
  std::size_t pos_ = sizeof buffer_;
};

}  // namespace

Duration parseDuration(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration::zero();
  if (s.empty()) throw invalid(text);
  std::uint64_t total = 0;
  while (!s.empty()) {
    total += parseElement(s, text);
    if (total > limit) throw invalid(text);
  }
  if (negative) return Duration(static_cast<std::int64_t>(-total));
  if (total > limit - 1) throw invalid(text);
  return Duration(static_cast<std::int64_t>(total));
}

Duration parseDurationOrDays(std::string_view text) {
  std::string_view days = text;
  if (!days.ends_with('d')) return parseDuration(text);
  days.remove_suffix(1);
  if (days.empty() || !std::all_of(days.begin(), days.end(), isDigit)) throw invalid(text);
  constexpr std::uint64_t day = 86'400'000'000'000;
  std::optional<std::uint64_t> count = leadingInt(days);
  if (!count || *count > (limit - 1) / day) throw invalid(text);
  return Duration(static_cast<std::int64_t>(*count * day));
}

std::string formatDuration(Duration duration) {
  auto count = duration.count();
  bool negative = count < 0;
  std::uint64_t u =
      negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  if (u == 0) return "0s";
  ReverseWriter out;
  if (u < 1'000'000'000) {
    int precision = u < 1'000 ? 0 : u < 1'000'000 ? 3 : 6;
    out.put(precision == 0 ? "ns" : precision == 3 ? "\u00b5s" : "ms");
    out.putInt(out.putFraction(u, precision));
  } else {
    out.put("s");
    u = out.putFraction(u, 9);
    out.putInt(u % 60);
    u /= 60;
    if (u > 0) {
      out.put("m");
      out.putInt(u % 60);
      u /= 60;
      if (u > 0) {
        out.put("h");
        out.putInt(u);
      }
    }
  }
  if (negative) out.put("-");
  return out.text();
}

}  // namespace vorn
