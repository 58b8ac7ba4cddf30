// Servers that a command looking at one region does not see: the local
// records say where they are, without a call to the cloud.
#pragma once

#include <iosfwd>
#include <string>

namespace vorn {

// One line on `out` when local records name regions other than `region`:
// how many servers are in which regions and how to reach them. Nothing
// otherwise, also when the records cannot be read; creates no state
// directory and repeats none of the records' warnings.
void noteServersElsewhere(const std::string& region, std::ostream& out);

}  // namespace vorn
