// What an EC2 instance type name says about the machine.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// "arm64" for Graviton families (a "g" after the generation digits, as in
// c7g, m7gd, c7gn, and the first one, a1), "amd64" for everything else.
std::string archForInstanceType(std::string_view instanceType);

// True for the burstable t families, whose CPU credit mode can be chosen.
bool isBurstable(std::string_view instanceType);

}  // namespace vorn
