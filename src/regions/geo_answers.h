// The answers of the three geolocation services, each a JSON object about
// the caller's address. Keys match without regard to letter case, unknown
// keys are ignored, a missing key leaves its field empty, and a key of the
// wrong JSON type fails the parse.
#pragma once

#include <string_view>

#include "regions/location.h"

namespace vorn {

// "country_code", "city", "latitude", "longitude" (ipapi.co's shape).
Location parseIpapiCo(std::string_view body);
// "country", "city", "loc" as "lat,lon" (ipinfo.io's shape).
Location parseIpinfo(std::string_view body);
// "countryCode", "city", "lat", "lon" (ip-api.com's shape).
Location parseIpApi(std::string_view body);

}  // namespace vorn
