#include <iostream>
#include <string>

#include <fmt/format.h>

#include "artifacts/sheet.h"
#include "artifacts/state.h"
#include "base/flags.h"
#include "cli/commands.h"
#include "cli/qr_codes.h"
#include "cli/served_record.h"

namespace vorn {

void cmdCreds(const Context& ctx, const Args& args) {
  std::string outDir;
  bool write = false;
  bool qr = false;
  FlagSet set("creds", std::cerr);
  set.add("out-dir", &outDir, "also write the files to this directory");
  set.add("write", &write, "write the credential files as well as printing them");
  set.add("qr", &qr, qrFlagHelp);
  std::vector<std::string> positional = set.parseAroundOperand(args);
  if (positional.size() != 1) throw Error("usage: vorn creds <deployment-id> [--write]");

  Deployment record = LoadServedDeployment(ctx, positional.front());
  std::cout << CredentialsText(record.Params(), record);
  printQRCodes(std::cout, record.Params(), qrCodesForStdout(qr));
  std::cout << std::flush;
  if (write || !outDir.empty()) {
    ArtifactPaths paths = WriteArtifacts(record, outDir);
    std::cout << fmt::format("\n  credentials   {}\n  sing-box      {}\n", paths.credPath,
                             paths.singboxPath)
              << std::flush;
  }
}

}  // namespace vorn
