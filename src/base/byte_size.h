// Amounts of data as people write them on a command line ("100GB", "1TB",
// "500GiB"), kept as whole bytes so that no sum drifts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// A GB is 10^9 bytes, as AWS bills data out.
inline constexpr std::int64_t bytesPerGB = 1'000'000'000;

// A whole number followed by GB, TB (powers of 1000), GiB or TiB (powers of
// 1024), the unit's other letters in any case but its B a capital: "Gb" is
// gigabits. Throws Error saying what is wanted; the message never repeats
// the text.
std::int64_t parseByteSize(std::string_view text);

// The largest of TiB, TB, GiB and GB that holds `bytes` a whole number of
// times ("500GiB", "1TB"), so that parseByteSize reads it back exactly;
// any other count to two decimals, cut rather than rounded up, in the
// largest decimal unit below it ("1.23GB", "999.99MB", "17B").
std::string formatByteSize(std::int64_t bytes);

}  // namespace vorn
