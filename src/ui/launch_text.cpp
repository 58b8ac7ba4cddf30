#include "ui/launch_text.h"

#include <fmt/format.h>

#include "base/terminal_text.h"
#include "regions/ranking.h"
#include "ui/tk/markup.h"

namespace vorn {

std::string launchConfirmText(const Region& region, const LaunchOptions& options,
                              const std::optional<Location>& loc, const std::string& cost) {
  std::string warning;
  if (region.OptIn) {
    warning +=
        "\n\nNote: this region must be enabled in your AWS account first,\n"
        "otherwise the launch will fail.";
  }
  if (loc && sameCountryCode(region.Country, loc->Country)) {
    warning +=
        "\n\nWarning: this region is in the country you appear to be in,\n"
        "so it will not get you out of that network.";
  }
  return fmt::format(
      "Launch a proxy server?\n\nRegion:   {} ({})\nSize:     {}\nDisk:     {} GiB\n\n"
      "cost: {}\n\nThis creates billable AWS resources.{}",
      region.Code, region.City, options.InstanceType, options.VolumeSizeGB,
      tk::escape(terminalSafe(cost)), warning);
}

std::string resultText(const std::string& sheet, const std::string& credPath,
                       const std::string& sbPath) {
  // The paths hold the home directory's name: shown literally like the sheet.
  auto literal = [](const std::string& path) { return tk::escape(terminalSafe(path)); };
  return "[green]The server is up. It finishes installing itself over the next\n"
         "few minutes, then the links below will work.[white]\n\n" +
         tk::escape(sheet) +
         fmt::format("\n[darkgray]Saved to:[white]\n  {}\n  {}\n", literal(credPath),
                     literal(sbPath));
}

}  // namespace vorn
