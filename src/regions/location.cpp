#include "regions/location.h"

#include <cstdlib>
#include <optional>

#include "base/error.h"
#include "base/terminal_text.h"
#include "regions/geo_answers.h"
#include "settings.h"

namespace vorn {

namespace {

std::vector<std::string> splitURLs(std::string_view text) {
  std::vector<std::string> urls;
  for (std::size_t start = 0;;) {
    auto comma = text.find(',', start);
    auto url = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    auto begin = url.find_first_not_of(" \t");
    urls.emplace_back(begin == std::string_view::npos
                          ? std::string_view()
                          : url.substr(begin, url.find_last_not_of(" \t") - begin + 1));
    if (comma == std::string_view::npos) return urls;
    start = comma + 1;
  }
}

Location askProvider(const Context& ctx, const HttpGetClient& client, const geoProvider& provider) {
  std::string body;
  {
    // The status is not looked at: a usable body counts whatever it says.
    HttpAnswer answer = client.get(ctx, provider.url);
    body = readAllLimited(answer);
  }
  return provider.parse(body);
}

}  // namespace

std::string placeOf(const Location& location) {
  std::string country = terminalSafe(location.Country, maxPlaceBytes);
  if (location.City.empty()) return country;
  return terminalSafe(location.City, maxPlaceBytes) + ", " + country;
}

std::vector<geoProvider> geoProviders() {
  std::vector<geoProvider> providers = {
      {std::string(settings::geo1Label), std::string(settings::geo1URL), parseIpapiCo},
      {std::string(settings::geo2Label), std::string(settings::geo2URL), parseIpinfo},
      {std::string(settings::geo3Label), std::string(settings::geo3URL), parseIpApi},
  };
  const char* override = std::getenv("VORN_GEO_URLS");
  if (override == nullptr || *override == '\0') return providers;
  std::vector<std::string> urls = splitURLs(override);
  bool complete = urls.size() == providers.size();
  for (const std::string& url : urls) complete = complete && !url.empty();
  if (!complete) {
    throw errorf("VORN_GEO_URLS must hold {} URLs separated by commas", providers.size());
  }
  for (std::size_t i = 0; i < providers.size(); ++i) providers[i].url = urls[i];
  return providers;
}

bool LocationLookupOff() {
  const char* off = std::getenv("VORN_NO_DETECT");
  return off != nullptr && *off != '\0';
}

Location DetectLocation(const Context& ctx) {
  if (LocationLookupOff()) throw Error("location lookup turned off by VORN_NO_DETECT");
  return DetectLocation(ctx, geoProviders());
}

Location DetectLocation(const Context& ctx, const std::vector<geoProvider>& providers,
                        std::chrono::milliseconds requestTimeout) {
  HttpGetClient client({.timeout = requestTimeout, .userAgent = "vorn"});
  std::optional<Error> last;
  for (const geoProvider& provider : providers) {
    try {
      Location location = askProvider(ctx, client, provider);
      if (location.usable()) return location;
      last = errorf("{}: incomplete answer", provider.name);
    } catch (const Error& e) {
      last = wrapf(e, "{}: ", provider.name);
    }
  }
  if (!last) throw Error("no geolocation provider available");
  throw *last;
}

std::string readAllLimited(HttpAnswer& answer) {
  std::string body(geoBodyLimit, '\0');
  std::size_t filled = 0;
  while (filled < body.size()) {
    std::size_t n = answer.read(body.data() + filled, body.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  body.resize(filled);
  return body;
}

}  // namespace vorn
