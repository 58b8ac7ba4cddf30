// The letter art at the top of every page: the product's name and a rose.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vorn {

// "VORN" in the FIGlet standard font, every row padded to the same width.
extern const std::array<std::string_view, 5> logoText;
// A rose of 11 columns: four rows of bloom, then the stem with its leaves.
extern const std::array<std::string_view, 5> logoRose;

// One tagged line per row: the name and the bloom in red, the stem in green.
std::string logoLines();

}  // namespace vorn
