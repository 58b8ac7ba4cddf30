// The texts of the region chooser, from the ranked (or unranked) rows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "regions/location.h"
#include "regions/ranking.h"

namespace vorn {

// "ap-northeast-1   Tokyo, JP": the code padded to 16 columns.
std::string regionMainText(const RegionChoice& row);

// The opt-in status of each region of the account, by name, as EC2's
// DescribeRegions gives it; none when it could not be asked.
using RegionStatuses = std::map<std::string, std::string, std::less<>>;

// Whether the account can launch in a region. Unknown without statuses,
// and for a region they do not name.
enum class RegionAccess { unknown, enabled, notEnabled };
RegionAccess regionAccess(const std::optional<RegionStatuses>& statuses, std::string_view code);

// The row the chooser starts on: the first one abroad that the account has
// enabled, or, when that is not known, the first abroad that it has not
// refused; else the first.
std::size_t firstChoice(const std::vector<RegionChoice>& rows,
                        const std::optional<RegionStatuses>& statuses);

// The row's notes in display order, with their colour tags: the distance
// (when located), own country, not enabled (or, when unknown, needs opting
// in), and "suggested" for the first choice when it is abroad and the
// location is known.
std::vector<std::string> regionNotes(const RegionChoice& row, bool located, bool suggested,
                                     RegionAccess access);

// Four spaces, then the notes joined by "  -  ".
std::string regionSecondaryText(const std::vector<std::string>& notes);

// The two-row status line above the chooser: why nothing is ranked, or
// where the user appears to be; "" when neither is known.
std::string regionStatusText(const std::optional<Location>& loc,
                             const std::optional<Error>& geoErr);

}  // namespace vorn
