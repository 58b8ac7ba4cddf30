#include <iostream>
#include <optional>

#include <fmt/ostream.h>

#include "artifacts/sheet.h"
#include "base/flags.h"
#include "base/terminal_text.h"
#include "cli/commands.h"
#include "cli/out_dir.h"
#include "cli/progress_lines.h"
#include "cli/proxy_wait.h"
#include "cli/qr_codes.h"
#include "cli/region_choice.h"
#include "cloud/region_name.h"
#include "launch/reip.h"

namespace vorn {

namespace {

struct ReipFlags {
  std::string region;
  std::optional<std::string> regionGiven;
  std::string profile;
  std::string outDir;
  bool qr = false;
  bool wait = false;
  Duration timeout = std::chrono::minutes(12);
  std::string id;
};

ReipFlags parseReipFlags(const Args& args) {
  ReipFlags f;
  FlagSet set("reip", std::cerr);
  set.add("region", &f.region,
          fmt::format("AWS region (default: the deployment's, from its record, else {})",
                      defaultRegion),
          checkRegionName);
  set.add("profile", &f.profile, "AWS shared-config profile");
  set.add("out-dir", &f.outDir, "also write the client files to this directory");
  set.add("qr", &f.qr, qrFlagHelp);
  set.add("wait", &f.wait, "wait until the proxy answers at the new address before returning");
  set.add("timeout", &f.timeout, "overall timeout for waiting");
  std::vector<std::string> positional = set.parseAroundOperand(args);
  if (positional.size() != 1 || positional.front().empty()) {
    throw Error("usage: vorn reip <deployment-id> [flags]");
  }
  f.id = positional.front();
  if (set.wasSet("region")) f.regionGiven = f.region;
  return f;
}

// An interrupt ends the command with a word of its own only, so the state
// the server was left in is told here.
Readdressed readdress(const Context& ctx, const AWS& session, const ReipFlags& f) {
  try {
    return Reip(ctx, session, f.id, progressLines(std::cout), f.outDir);
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) {
      std::cout.flush();
      fmt::print(std::cerr, "    {}\n", terminalSafe(e.message()));
    }
    throw;
  }
}

void printPaths(const ArtifactPaths& files) {
  fmt::print(std::cout, "  credentials   {}\n  sing-box      {}\n", files.credPath,
             files.singboxPath);
}

}  // namespace

void cmdReip(const Context& ctx, const Args& args) {
  ReipFlags f = parseReipFlags(args);
  checkOutDir(f.outDir);
  AWS session = NewAWS(ctx, deploymentRegion(f.regionGiven, f.id), Auth{.Profile = f.profile});
  std::cout << "==> new address for " << f.id << " in " << session.Region << std::endl;
  Readdressed done = readdress(ctx, session, f);
  if (f.wait) waitForProxyOrWarn(ctx, session, done.record, f.timeout);
  std::cout << "\n" << CredentialsText(done.record.Params(), done.record);
  printQRCodes(std::cout, done.record.Params(), done.record.ID, qrCodesForStdout(f.qr));
  std::cout << "\n";
  printPaths(done.files);
  if (done.outDirFiles) printPaths(*done.outDirFiles);
  std::cout.flush();
}

}  // namespace vorn
