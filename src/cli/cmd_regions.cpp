#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/flags.h"
#include "base/json_writer.h"
#include "base/terminal_text.h"
#include "cli/commands.h"
#include "regions/catalogue.h"
#include "regions/location.h"
#include "regions/ranking.h"

namespace vorn {

namespace {

std::vector<std::string> notesOf(const RegionChoice& row, bool located, bool first) {
  std::vector<std::string> notes;
  if (row.SameCountry) notes.emplace_back("in your own country");
  if (row.OptIn) notes.emplace_back("needs enabling");
  if (first && located && !row.SameCountry) notes.emplace_back("suggested");
  return notes;
}

// Whole kilometres, rounded as "%.0f" rounds.
long wholeKm(double km) { return static_cast<long>(std::nearbyint(km)); }

void printText(const std::vector<RegionChoice>& rows, const std::optional<Location>& location) {
  if (location) {
    std::cout << fmt::format("you appear to be in {} - suggesting the closest region outside {}\n",
                             placeOf(*location), terminalSafe(location->Country, maxPlaceBytes));
  }
  std::size_t placeWidth = 0;
  for (const RegionChoice& row : rows) {
    placeWidth = std::max(placeWidth, row.City.size() + 2 + row.Country.size());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RegionChoice& row = rows[i];
    std::string line = fmt::format("{:<16} {:<{}}", row.Code,
                                   fmt::format("{}, {}", row.City, row.Country), placeWidth);
    if (location) line += fmt::format(" {:>5} km", wholeKm(row.DistanceKm));
    std::vector<std::string> notes = notesOf(row, location.has_value(), i == 0);
    if (!notes.empty()) line += "  " + fmt::format("{}", fmt::join(notes, ", "));
    line.erase(line.find_last_not_of(' ') + 1);
    std::cout << line << '\n';
  }
  std::cout << std::flush;
}

void printJSON(const std::vector<RegionChoice>& rows, const std::optional<Location>& location) {
  JsonValue document = JsonValue::record();
  if (location) {
    document.add("location", JsonValue::record()
                                 .add("country", terminalSafe(location->Country, maxPlaceBytes))
                                 .add("city", terminalSafe(location->City, maxPlaceBytes)));
  } else {
    document.add("location", nullptr);
  }
  JsonValue list = JsonValue::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RegionChoice& row = rows[i];
    bool suggested = i == 0 && location && !row.SameCountry;
    list.push(JsonValue::record()
                  .add("code", row.Code)
                  .add("city", row.City)
                  .add("country", row.Country)
                  .add("distance_km", location ? JsonValue(wholeKm(row.DistanceKm)) : nullptr)
                  .add("same_country", row.SameCountry)
                  .add("opt_in", row.OptIn)
                  .add("suggested", suggested));
  }
  document.add("regions", std::move(list));
  std::cout << marshalIndent(document) << std::endl;
}

}  // namespace

void cmdRegions(const Context& ctx, const Args& args) {
  bool noDetect = false;
  bool json = false;
  FlagSet set("regions", std::cerr);
  set.add("no-detect", &noDetect, "do not look up your location; list the regions by code");
  set.add("json", &json, "print the rows as JSON");
  if (!set.parse(args).empty()) {
    std::cerr << "regions takes no arguments\n";
    set.printUsage();
    throw FlagExit{2};
  }

  std::optional<Location> location;
  if (!noDetect && !LocationLookupOff()) {
    try {
      location = DetectLocation(ctx);
    } catch (const Error& e) {
      if (e.is(ErrorKind::cancelled)) throw;
      std::cerr << "could not detect your location ("
                << terminalSafe(e.message(), maxGeoReasonBytes)
                << ") - listing every region alphabetically\n";
    }
  }
  std::vector<RegionChoice> rows = location ? RankRegions(*location) : UnrankedRegions();
  json ? printJSON(rows, location) : printText(rows, location);
}

}  // namespace vorn
