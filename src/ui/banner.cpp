#include "ui/banner.h"

#include <fmt/format.h>

namespace vorn {

const std::array<std::string_view, 5> logoText = {
    R"(__     _____  ____  _   _ )", R"(\ \   / / _ \|  _ \| \ | |)",
    R"( \ \ / / | | | |_) |  \| |)", R"(  \ V /| |_| |  _ <| |\  |)",
    R"(   \_/  \___/|_| \_\_| \_|)",
};

const std::array<std::string_view, 5> logoRose = {
    R"(   .@@@.   )", R"(  (@@@@@)  )", R"( (@@@@@@@) )", R"(  `-@@@-'  )", R"(  ~~\|/~~  )",
};

std::string logoLines() {
  std::string lines;
  for (std::size_t i = 0; i < logoText.size(); ++i) {
    const char* roseColor = i + 1 == logoRose.size() ? "[green]" : "[red]";
    lines += fmt::format(" {}{}[-]   {}{}[-]\n", "[red]", logoText[i], roseColor, logoRose[i]);
  }
  return lines;
}

}  // namespace vorn
