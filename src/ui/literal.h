#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Text from outside made fit for a view that reads colour tags: control
// characters escaped (line breaks kept) and every bracketed part shown as
// it stands rather than read as a tag.
std::string literalText(std::string_view text);

}  // namespace vorn
