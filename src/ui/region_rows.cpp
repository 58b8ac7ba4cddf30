#include "ui/region_rows.h"

#include <fmt/format.h>

#include "base/terminal_text.h"
#include "ui/tk/markup.h"

namespace vorn {

std::string regionMainText(const RegionChoice& row) {
  return fmt::format("{:<16} {}, {}", row.Code, row.City, row.Country);
}

RegionAccess regionAccess(const std::optional<RegionStatuses>& statuses, std::string_view code) {
  if (!statuses) return RegionAccess::unknown;
  auto found = statuses->find(code);
  if (found == statuses->end()) return RegionAccess::unknown;
  if (found->second == "not-opted-in") return RegionAccess::notEnabled;
  return RegionAccess::enabled;
}

std::size_t firstChoice(const std::vector<RegionChoice>& rows,
                        const std::optional<RegionStatuses>& statuses) {
  RegionAccess wanted = statuses ? RegionAccess::enabled : RegionAccess::unknown;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].SameCountry && regionAccess(statuses, rows[i].Code) == wanted) return i;
  }
  return 0;
}

std::vector<std::string> regionNotes(const RegionChoice& row, bool located, bool suggested,
                                     RegionAccess access) {
  std::vector<std::string> notes;
  if (located) notes.push_back(fmt::format("{:.0f} km away", row.DistanceKm));
  if (row.SameCountry) notes.emplace_back("[red]in your own country - will not get you out[white]");
  if (access == RegionAccess::notEnabled) {
    notes.emplace_back("[yellow]not enabled in your AWS account[white]");
  } else if (access == RegionAccess::unknown && row.OptIn) {
    notes.emplace_back("[yellow]needs enabling in your AWS account[white]");
  }
  if (suggested && located && !row.SameCountry) notes.emplace_back("[green]suggested[white]");
  return notes;
}

std::string regionSecondaryText(const std::vector<std::string>& notes) {
  std::string text = "    ";
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) text += "  -  ";
    text += notes[i];
  }
  return text;
}

std::string regionStatusText(const std::optional<Location>& loc,
                             const std::optional<Error>& geoErr) {
  // What the providers said reaches the screen escaped: no control
  // characters, and no bracketed text read as a colour tag.
  if (geoErr) {
    return fmt::format(
        "  [yellow]could not detect your location[white] [darkgray]({})[white]\n"
        "  [darkgray]listing every region alphabetically - pick one yourself",
        tk::escape(terminalSafe(geoErr->message(), maxGeoReasonBytes)));
  }
  if (loc) {
    return fmt::format(
        "  you appear to be in [white]{}[darkgray] - suggesting the closest region "
        "[white]outside[darkgray] {}",
        tk::escape(placeOf(*loc)), tk::escape(terminalSafe(loc->Country, maxPlaceBytes)));
  }
  return "";
}

}  // namespace vorn
