#include "regions/geo_answers.h"

#include <cmath>
#include <string>

#include "base/error.h"
#include "base/json_reader.h"
#include "base/quote.h"
#include "base/strings.h"

namespace vorn {

namespace {

bool parseCoordinate(std::string_view text, double& value) {
  text = trimSpace(text);
  if (text.starts_with('+')) text.remove_prefix(1);  // strconv.ParseFloat takes a sign
  // "nan" and "inf" are no position, and a NaN would break the ranking's sort.
  return parseFloat(text, value) && std::isfinite(value);
}

// The shape with the country, the city and both coordinates as numbers.
Location parseCoordinates(std::string_view body, const char* countryKey, const char* latKey,
                          const char* lonKey) {
  Location location;
  JsonRecordReader()
      .text(countryKey, location.Country)
      .text("city", location.City)
      .number(latKey, location.Lat)
      .number(lonKey, location.Lon)
      .readDocument(body);
  return location;
}

}  // namespace

Location parseIpapiCo(std::string_view body) {
  return parseCoordinates(body, "country_code", "latitude", "longitude");
}

Location parseIpinfo(std::string_view body) {
  Location location;
  std::string loc;
  JsonRecordReader()
      .text("country", location.Country)
      .text("city", location.City)
      .text("loc", loc)
      .readDocument(body);
  auto comma = loc.find(',');
  if (comma == std::string::npos) throw errorf("unexpected loc {}", goQuote(loc));
  std::string_view text(loc);
  if (!parseCoordinate(text.substr(0, comma), location.Lat) ||
      !parseCoordinate(text.substr(comma + 1), location.Lon)) {
    throw errorf("unparseable loc {}", goQuote(loc));
  }
  return location;
}

Location parseIpApi(std::string_view body) {
  return parseCoordinates(body, "countryCode", "lat", "lon");
}

}  // namespace vorn
