// The word a typo most likely meant, for "did you mean ...?" hints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The candidate nearest to `typed` by edits (an insertion, a deletion, a
// change or a swap of two neighbours each count one; case is ignored): at
// most one edit away for words of up to four letters, two for longer ones.
// The first of equally near candidates; nullopt when none is near.
std::optional<std::string> nearestWord(std::string_view typed,
                                       const std::vector<std::string>& candidates);

}  // namespace vorn
