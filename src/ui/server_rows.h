// The cells of the server table, one row per managed instance.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cloud/session.h"
#include "ui/tk/table.h"

namespace vorn {

// The heading row: teal, not selectable.
std::vector<tk::TableCell> serverHeadings();

// One instance's cells; "CREDS" says whether `localIDs` holds its
// deployment's record ("local" in white, "missing" in yellow).
std::vector<tk::TableCell> serverCells(const ManagedInstance& m,
                                       const std::set<std::string>& localIDs);

}  // namespace vorn
