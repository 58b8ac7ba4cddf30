#include "cli/out_dir.h"

#include "artifacts/sheet.h"
#include "base/error.h"

namespace vorn {

void checkOutDir(const std::string& outDir) {
  if (outDir.empty()) return;
  try {
    CheckArtifactDir(outDir);
  } catch (const Error& e) {
    throw wrapf(e, "--out-dir: ");
  }
}

}  // namespace vorn
