// Orders the regions for an operator: the nearest region abroad first,
// since a proxy in one's own country does not get one out of its network.
#pragma once

#include <string_view>
#include <vector>

#include "regions/catalogue.h"
#include "regions/location.h"

namespace vorn {

struct RegionChoice : Region {
  double DistanceKm = 0;  // great-circle distance from the operator
  bool SameCountry = false;
};

// Great-circle distance in km between two points given in degrees, on a
// sphere of radius 6371 km.
double haversine(double lat1, double lon1, double lat2, double lon2);

// Country codes compared as the ranking compares them: ASCII letters
// without regard to case.
bool sameCountryCode(std::string_view a, std::string_view b);

// Every catalogue entry, regions outside the location's country (compared
// without letter case) first, then by rising distance. `location` must be
// usable.
std::vector<RegionChoice> RankRegions(const Location& location);

// Every catalogue entry in catalogue order, with no distance: what is shown
// when the location is unknown.
std::vector<RegionChoice> UnrankedRegions();

}  // namespace vorn
