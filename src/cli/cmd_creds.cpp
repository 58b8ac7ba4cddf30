#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "artifacts/credentials_json.h"
#include "artifacts/sheet.h"
#include "artifacts/state.h"
#include "base/flags.h"
#include "cli/commands.h"
#include "cli/creds_all.h"
#include "cli/fingerprint_flag.h"
#include "cli/qr_codes.h"
#include "cli/served_record.h"
#include "launch/all_servers_refresh.h"

namespace vorn {

namespace {

struct CredsFlags {
  std::string outDir;
  bool write = false;
  bool qr = false;
  bool json = false;
  bool all = false;
  // Set by --fingerprint: the clients' new uTLS fingerprint.
  std::optional<std::string> fingerprint;
  std::string id;
};

CredsFlags parseCredsFlags(const Args& args) {
  CredsFlags f;
  FlagSet set("creds", std::cerr);
  set.add("out-dir", &f.outDir, "also write the files to this directory");
  set.add("write", &f.write, "write the credential files as well as printing them");
  set.add("qr", &f.qr, qrFlagHelp);
  set.add("json", &f.json, "print the links and client settings as JSON");
  set.add("all", &f.all,
          "every server with an address: print the links and write sing-box-all.json, one "
          "client file that falls over between them");
  std::string fingerprint;
  set.add("fingerprint", fingerprintFlag(fingerprint),
          "give the clients this uTLS fingerprint from now on; the server stays as it is");
  std::vector<std::string> positional = set.parseAroundOperand(args);
  if (set.wasSet("fingerprint")) f.fingerprint = fingerprint;
  if (f.all) {
    if (!positional.empty()) throw Error("usage: vorn creds --all [--qr] [--out-dir DIR]");
    if (f.json) throw Error("--json cannot be used with --all");
    if (f.fingerprint) throw Error("--fingerprint cannot be used with --all");
    return f;
  }
  if (positional.size() != 1) throw Error("usage: vorn creds <deployment-id> [--write]");
  // Standard output holds one JSON document, with no room for pictures.
  if (f.json && f.qr) throw Error("--qr cannot be used with --json");
  f.id = positional.front();
  return f;
}

std::optional<ArtifactPaths> writeIfAsked(const CredsFlags& f, const Deployment& record) {
  if (!f.write && f.outDir.empty()) return std::nullopt;
  return WriteArtifacts(record, f.outDir);
}

}  // namespace

void cmdCreds(const Context& ctx, const Args& args) {
  CredsFlags f = parseCredsFlags(args);
  if (f.all) {
    printAllCredentials(f.outDir, qrCodesForStdout(f.qr));
    return;
  }
  Deployment record = LoadServedDeployment(ctx, f.id);
  // The fingerprint lives in the clients alone: the record remembers it for
  // the files written later, the server never hears of it.
  if (f.fingerprint && recordedFingerprint(*f.fingerprint) != record.Fingerprint) {
    record.Fingerprint = recordedFingerprint(*f.fingerprint);
    record.Save();
    refreshAllServers(Progress([](const std::string& done) { std::cerr << done << "\n"; }));
  }
  if (f.json) {
    ClientParams params = record.Params();
    std::optional<ArtifactPaths> paths = writeIfAsked(f, record);
    std::cout << CredentialsJSON(params, record, paths) << std::flush;
    return;
  }
  std::cout << CredentialsText(record.Params(), record);
  printQRCodes(std::cout, record.Params(), record.ID, qrCodesForStdout(f.qr));
  std::cout << std::flush;
  if (std::optional<ArtifactPaths> paths = writeIfAsked(f, record)) {
    std::cout << fmt::format("\n  credentials   {}\n  sing-box      {}\n", paths->credPath,
                             paths->singboxPath)
              << std::flush;
  }
}

}  // namespace vorn
