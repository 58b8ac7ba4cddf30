#include "base/byte_size.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/error.h"

namespace vorn {

namespace {

struct ByteUnit {
  std::string_view name;
  std::int64_t bytes;
};

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// The units a size may be written in, largest first.
constexpr std::array<ByteUnit, 4> sizeUnits{{
    {"TiB", kGiB * 1024},
    {"TB", bytesPerGB * 1000},
    {"GiB", kGiB},
    {"GB", bytesPerGB},
}};

// Decimal units for counts that no size unit divides.
constexpr std::array<ByteUnit, 4> decimalUnits{{
    {"TB", bytesPerGB * 1000},
    {"GB", bytesPerGB},
    {"MB", 1'000'000},
    {"kB", 1'000},
}};

bool sameLettersAnyCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

// The unit in bits ("Gb", "tib"): eight times less than the bytes it reads like.
bool inBits(std::string_view unit) { return unit.ends_with('b'); }

}  // namespace

std::int64_t parseByteSize(std::string_view text) {
  const Error wanted("want a whole number and GB, TB, GiB or TiB, such as 100GB, 1TB or 500GiB");
  std::size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos) throw wanted;
  std::string_view unitText = text.substr(digits);
  for (const ByteUnit& unit : sizeUnits) {
    if (!sameLettersAnyCase(unitText, unit.name)) continue;
    if (inBits(unitText)) {
      throw Error(
          "a lower-case b means bits: write the size in bytes, with a capital B (GB, TB, "
          "GiB or TiB)");
    }
    std::int64_t count = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + digits, count);
    if (ec != std::errc() || count > std::numeric_limits<std::int64_t>::max() / unit.bytes) {
      throw Error("size too large");
    }
    return count * unit.bytes;
  }
  throw wanted;
}

std::string formatByteSize(std::int64_t bytes) {
  for (const ByteUnit& unit : sizeUnits) {
    if (bytes > 0 && bytes % unit.bytes == 0)
      return fmt::format("{}{}", bytes / unit.bytes, unit.name);
  }
  for (const ByteUnit& unit : decimalUnits) {
    if (bytes < unit.bytes) continue;
    std::int64_t hundredths = bytes / (unit.bytes / 100);
    return fmt::format("{}.{:02}{}", hundredths / 100, hundredths % 100, unit.name);
  }
  return fmt::format("{}B", bytes);
}

}  // namespace vorn
