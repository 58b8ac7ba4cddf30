// CloudWatch writes a byte count as a double ("1.23456789E9"); read as
// text, it stays exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// The whole number a non-negative decimal ("123", "123.0", "1.5E9",
// "2.5e-1") stands for, a fraction rounded half up; nullopt for anything
// else or a value over 2^64 - 1.
std::optional<std::uint64_t> parseMetricBytes(std::string_view text);

}  // namespace vorn
