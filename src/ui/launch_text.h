// The texts of the launch screens.
#pragma once

#include <optional>
#include <string>

#include "launch/launch_options.h"
#include "regions/catalogue.h"
#include "regions/location.h"

namespace vorn {

// The question before a launch with what the server costs (`cost`, a
// costEstimate), a note for an opt-in region and a warning for a region in
// the country the user appears to be in.
std::string launchConfirmText(const Region& region, const LaunchOptions& options,
                              const std::optional<Location>& loc, const std::string& cost);

// The result page's text: a green opening, the sheet shown literally, and
// where its files were saved.
std::string resultText(const std::string& sheet, const std::string& credPath,
                       const std::string& sbPath);

}  // namespace vorn
