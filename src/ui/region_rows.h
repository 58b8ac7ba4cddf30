// The texts of the region chooser, from the ranked (or unranked) rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "regions/location.h"
#include "regions/ranking.h"

namespace vorn {

// "ap-northeast-1   Tokyo, JP": the code padded to 16 columns.
std::string regionMainText(const RegionChoice& row);

// The row's notes in display order, with their colour tags: the distance
// (when located), own country, needs opting in, and "suggested" for the
// first row when it is abroad and the location is known.
std::vector<std::string> regionNotes(const RegionChoice& row, bool located, bool first);

// Four spaces, then the notes joined by "  -  ".
std::string regionSecondaryText(const std::vector<std::string>& notes);

// The two-row status line above the chooser: why nothing is ranked, or
// where the user appears to be; "" when neither is known.
std::string regionStatusText(const std::optional<Location>& loc,
                             const std::optional<Error>& geoErr);

}  // namespace vorn
