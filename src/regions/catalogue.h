// The AWS regions a server can be launched in, with where they are.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vorn {

struct Region {
  std::string_view Code;
  // A city, or a country name where the region is known by that.
  std::string_view City;
  // ISO 3166-1 alpha-2, upper case.
  std::string_view Country;
  double Lat = 0;  // degrees, north positive
  double Lon = 0;  // degrees, east positive
  // The region must be enabled in the AWS account before use.
  bool OptIn = false;
};

// In ascending order of Code, which is the order shown when nothing is ranked.
extern const std::array<Region, 31> Regions;

// The entry whose Code is exactly `code`, if any.
std::optional<Region> RegionByCode(std::string_view code);

}  // namespace vorn
