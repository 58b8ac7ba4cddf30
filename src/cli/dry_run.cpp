#include "cli/dry_run.h"

#include <memory>
#include <ostream>

#include <fmt/ostream.h>

#include "artifacts/sheet.h"
#include "artifacts/state.h"
#include "base/error.h"
#include "base/files.h"
#include "base/terminal_text.h"
#include "billing/estimate.h"
#include "cloud/instance_types.h"
#include "payload/secrets.h"
#include "payload/userdata.h"

namespace vorn {

namespace {

// A documentation address (RFC 5737): obviously not a real server.
constexpr const char* placeholderIP = "203.0.113.10";

Deployment placeholderRecord(const DryRunRequest& r, std::shared_ptr<const Secrets> secrets) {
  Deployment d;
  d.ID = r.id;
  d.Region = r.region;
  d.InstanceType = r.instanceType;
  d.InstanceID = "i-dryrun";
  d.PublicIP = placeholderIP;
  d.SNI = r.sni;
  d.CreatedAt = Timestamp::now();
  d.ExpiresAt = r.expiresAt;
  d.HopPorts = r.hopPorts;
  d.MaxTrafficBytes = r.maxTrafficBytes;
  d.Fingerprint = recordedFingerprint(r.fingerprint);
  d.Secrets = std::move(secrets);
  return d;
}

}  // namespace

void dryRunUp(const DryRunRequest& r, std::ostream& out) {
  auto secrets = std::make_shared<const Secrets>(NewSecrets(r.sni));
  Deployment record = placeholderRecord(r, secrets);
  std::string userData = BuildUserData(r.sni, *secrets, record.ServerOptions());

  std::string arch = archForInstanceType(r.instanceType);
  fmt::print(out, "    instance type   {} ({})\n", r.instanceType, arch);
  if (!r.ami.empty()) {
    fmt::print(out, "    image           {}\n", r.ami);
  } else {
    fmt::print(out,
               "    image           would resolve "
               "/aws/service/canonical/ubuntu/server/{}/stable/current/{}/hvm/ebs-gp3/ami-id\n",
               r.release, arch);
  }
  // The same line a real launch prints, so one grep finds both.
  fmt::print(out, "    cost: {}\n",
             terminalSafe(costEstimate(cachedPrices(r.region, r.instanceType), r.volumeSizeGB)));
  out << (isBurstable(r.instanceType) ? "    cpu credits     applies (burstable family)\n"
                                      : "    cpu credits     n/a (not a burstable family)\n");
  std::string script = decodeUserData(userData);
  fmt::print(out,
             "    user data       {} bytes raw, {} gzipped, {} base64 (EC2 limit {} gzipped)\n",
             script.size(), gzippedLen(userData), userData.size(), maxUserDataBytes);
  if (!r.dumpPath.empty()) {
    out.flush();
    try {
      replaceFile(r.dumpPath, script, 0600);  // holds the server's secrets
    } catch (const Error& e) {
      throw wrapf(e, "write {}: ", r.dumpPath);
    }
    fmt::print(out, "    cloud-init      {}\n", r.dumpPath);
  }
  out << "\n    (dry run: no AWS resources were created. The IP below is a placeholder,\n"
         "     and a real launch would also create an SSH key pair under ~/.vorn.)\n\n";
  out << CredentialsText(record.Params(), record);
  printQRCodes(out, record.Params(), r.qr);
  if (!r.outDir.empty()) {
    ArtifactPaths paths = WriteArtifacts(record, r.outDir);
    fmt::print(out, "\n  credentials   {}\n  sing-box      {}\n", paths.credPath,
               paths.singboxPath);
  }
}

}  // namespace vorn
