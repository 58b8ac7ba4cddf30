// Where the operator appears to be, from public IP-geolocation services
// asked one after the other about the address the request comes from.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/http_get.h"

namespace vorn {

struct Location {
  std::string Country;  // two-letter code as the provider gives it
  std::string City;     // may be empty
  double Lat = 0;
  double Lon = 0;

  // A country and a position: both coordinates zero means none was given.
  bool usable() const { return !Country.empty() && (Lat != 0 || Lon != 0); }
};

// Bounds on what a geolocation service may put on the screen.
inline constexpr std::size_t maxPlaceBytes = 100;
inline constexpr std::size_t maxGeoReasonBytes = 300;

// "City, CC", or the country alone when there is no city; the provider's
// text made safe for the terminal and bounded.
std::string placeOf(const Location& location);

struct geoProvider {
  std::string name;  // label, the prefix of this provider's errors
  std::string url;
  // Reads the answer's body; throws Error when it does not have the shape.
  Location (*parse)(std::string_view body);
};

inline constexpr std::chrono::seconds geoRequestTimeout{5};
inline constexpr std::size_t geoBodyLimit = 64 << 10;

// The built-in providers in the order they are asked. VORN_GEO_URLS, three
// URLs separated by commas, replaces their URLs (for tests and for networks
// that must go through a mirror); throws Error when it holds another number.
std::vector<geoProvider> geoProviders();

// VORN_NO_DETECT set to a non-empty value: the user wants no outside
// service asked where they are.
bool LocationLookupOff();

// The first usable answer of geoProviders(). Throws Error when none gives
// one: the last provider's failure, prefixed with its label; at once, asking
// nobody, when LocationLookupOff().
Location DetectLocation(const Context& ctx);
// The same over `providers`, each request bounded by `requestTimeout`.
Location DetectLocation(const Context& ctx, const std::vector<geoProvider>& providers,
                        std::chrono::milliseconds requestTimeout = geoRequestTimeout);

// The body's first geoBodyLimit bytes at most; the rest is never received.
// Throws Error when the transfer breaks.
std::string readAllLimited(HttpAnswer& answer);

}  // namespace vorn
