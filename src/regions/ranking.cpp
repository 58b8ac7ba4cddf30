#include "regions/ranking.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

bool sameCountryCode(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

double haversine(double lat1, double lon1, double lat2, double lon2) {
  double halfLat = radians(lat2 - lat1) * 0.5;
  double halfLon = radians(lon2 - lon1) * 0.5;
  double a = std::sin(halfLat) * std::sin(halfLat) + std::cos(radians(lat1)) *
                                                         std::cos(radians(lat2)) *
                                                         std::sin(halfLon) * std::sin(halfLon);
  // Rounding can push `a` a hair over 1 near the antipode; a NaN would break the sort.
  a = std::min(a, 1.0);
  return 12742 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::vector<RegionChoice> RankRegions(const Location& location) {
  std::vector<RegionChoice> choices;
  choices.reserve(Regions.size());
  for (const Region& region : Regions) {
    choices.push_back({region, haversine(location.Lat, location.Lon, region.Lat, region.Lon),
                       sameCountryCode(region.Country, location.Country)});
  }
  std::ranges::sort(choices, [](const RegionChoice& a, const RegionChoice& b) {
    if (a.SameCountry != b.SameCountry) return !a.SameCountry;
    return a.DistanceKm < b.DistanceKm;
  });
  return choices;
}

std::vector<RegionChoice> UnrankedRegions() {
  std::vector<RegionChoice> rows;
  rows.reserve(Regions.size());
  for (const Region& region : Regions) rows.push_back({region, 0, false});
  return rows;
}

}  // namespace vorn
