// The --out-dir of the commands that write client files after changing
// something in the cloud.
#pragma once

#include <string>

namespace vorn {

// Creates `outDir` and checks that files can be made there, so that a
// command refuses it before it costs anything, not after; nothing for an
// empty one. Throws "--out-dir: <CheckArtifactDir's error>".
void checkOutDir(const std::string& outDir);

}  // namespace vorn
