#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include <fmt/ostream.h>

#include "artifacts/sheet.h"
#include "base/error.h"
#include "base/flags.h"
#include "cli/cdn_wait.h"
#include "cli/commands.h"
#include "cli/dry_run.h"
#include "cli/fingerprint_flag.h"
#include "cli/out_dir.h"
#include "cli/progress_lines.h"
#include "cli/proxy_wait.h"
#include "cli/qr_codes.h"
#include "cli/target_gate.h"
#include "cloud/region_name.h"
#include "launch/launch.h"
#include "launch/launch_options.h"
#include "launch/launch_plan.h"

namespace vorn {

namespace {

// Go's flag package words every bad duration alike.
Duration readTTL(const std::string& text) {
  try {
    return parseDurationOrDays(text);
  } catch (const Error&) {
    throw Error("parse error");
  }
}

struct UpFlags {
  std::string region = "ap-northeast-2";
  std::string profile;
  LaunchOptions options = DefaultLaunchOptions();
  std::string outDir;
  bool wait = false;
  Duration timeout = std::chrono::minutes(12);
  bool dryRun = false;
  std::string dumpUserData;
  bool json = false;
  bool qr = false;
  bool force = false;
};

UpFlags parseUpFlags(const Args& args) {
  UpFlags f;
  LaunchOptions& o = f.options;
  FlagSet set("up", std::cerr);
  set.add("region", &f.region, "AWS region", checkRegionName);
  set.add("profile", &f.profile, "AWS shared-config profile");
  set.add("instance-type", &o.InstanceType, "EC2 instance type");
  set.add("sni", &o.SNI, "REALITY/masquerade domain the traffic imitates");
  set.add("ubuntu", &o.Release, "Ubuntu LTS release to launch");
  set.add("ami", &o.AMI, "AMI ID (default: latest Canonical Ubuntu for the region)");
  set.add("subnet", &o.Subnet, "subnet ID (default: a subnet of the default VPC)");
  set.add("volume-size", &o.VolumeSizeGB, "root volume size in GiB");
  set.add("volume-iops", &o.VolumeIOPS, "root volume provisioned IOPS (gp3)");
  set.add("volume-throughput", &o.VolumeTputMB, "root volume throughput in MiB/s (gp3)");
  set.add("cpu-credits", &o.CPUCredits,
          "burstable CPU credits: standard or unlimited (burstable families only)");
  set.add("ssh-cidr", &o.SSHCIDR, "CIDR allowed to reach SSH (22 and 8443)");
  set.add("key-name", &o.KeyName, "existing EC2 key pair to attach (default: create one)");
  set.add("no-key", &o.NoKey, "attach no key pair at all (no SSH access)");
  set.add("out-dir", &f.outDir, "where to write client files (default: ~/.vorn)");
  set.add("wait", &f.wait, "wait until the proxy answers before returning");
  set.add("timeout", &f.timeout, "overall timeout for waiting");
  set.add("dry-run", &f.dryRun,
          "generate credentials and cloud-init payload, print them, and contact AWS not at all");
  set.add("dump-user-data", &f.dumpUserData,
          "with --dry-run, write the decompressed cloud-init script to this path");
  set.add("json", &f.json, "with --dry-run, print the launch plan as JSON instead");
  set.add("qr", &f.qr, qrFlagHelp);
  set.add("ttl", FlagReader{"duration", [&o](const std::string& text) { o.TTL = readTTL(text); }},
          "power the server off and terminate it after this long (10m to 720h, or whole days "
          "such as 7d)");
  set.add("hop-ports",
          FlagReader{"range", [&o](const std::string& text) { o.HopPorts = parseHopPorts(text); }},
          "also forward this UDP port range (such as 20000-40000; 1024-65535, at least 100 "
          "ports) to Hysteria 2, whose clients then hop between its ports");
  set.add("max-traffic",
          FlagReader{"size",
                     [&o](const std::string& text) { o.MaxTrafficBytes = parseMaxTraffic(text); }},
          "power the server off once its outbound traffic this month reaches this much (at "
          "least 1GB; such as 100GB, 1TB or 500GiB)");
  set.add("fingerprint", fingerprintFlag(o.Fingerprint), fingerprintFlagHelp);
  set.add("cdn", &o.Cdn,
          "also put a CloudFront distribution in front of the server, and serve a subscription "
          "through it");
  bool xhttp = false;
  std::int64_t xhttpPort = defaultXHTTPPort;
  set.add("xhttp", &xhttp,
          "also serve VLESS + REALITY over Xray's XHTTP transport, on a TCP port of its own");
  set.add("xhttp-port", &xhttpPort, "with --xhttp, its TCP port");
  set.add("force", &f.force,
          "launch even when the --sni site fails a hard requirement of the "
          "REALITY target check");
  set.parse(args);  // positional arguments are ignored
  auto refuse = [&set](const char* message) {
    std::cerr << message << "\n";
    set.printUsage();
    throw FlagExit{2};
  };
  if (f.json && !f.dryRun) refuse("-json works only with -dry-run");
  if (set.wasSet("xhttp-port") && !xhttp) refuse("-xhttp-port works only with -xhttp");
  if (xhttpPort < 0 || xhttpPort > 65535) {
    set.rejectValue("xhttp-port", std::to_string(xhttpPort), "must lie within 1024-65535");
  }
  if (xhttp) o.XHTTPPort = static_cast<int>(xhttpPort);
  return f;
}

constexpr const char* separator = "--------------------------------------------------\n";

// Runs `step`, keeping its error, if it is the first, for the end.
template <typename Step>
void keepingError(std::optional<Error>& first, Step step) {
  try {
    step();
  } catch (const Error& e) {
    if (!first) first = e;
  }
}

// A paid server runs by now: whatever fails here, or failed to be saved
// (`failure`), the operator still gets its sheet and the way to tear it
// down before the error.
void printLaunched(const Deployment& record, const UpFlags& f, std::optional<Error> failure) {
  std::cout << "\n" << CredentialsText(record.Params(), record);
  keepingError(failure, [&] {
    printQRCodes(std::cout, record.Params(), record.ID, qrCodesForStdout(f.qr));
  });
  std::optional<ArtifactPaths> paths;
  keepingError(failure, [&] { paths = WriteArtifacts(record, f.outDir); });
  if (paths) {
    std::cout << "\n" << separator;
    fmt::print(std::cout, "  credentials   {}\n  sing-box      {}\n", paths->credPath,
               paths->singboxPath);
    std::cout << separator;
  }
  if (!f.wait) {
    fmt::print(std::cout,
               "\n  Provisioning takes a few minutes after boot. Check with:\n"
               "    vorn status {}\n",
               record.ID);
  }
  fmt::print(std::cout, "\n  Tear down with:  vorn down {}\n", record.ID);
  std::cout.flush();
  if (failure) throw *failure;
}

// The proxy, then the CDN route, within one timeout.
void waitForAll(const Context& ctx, const AWS& session, const Deployment& record,
                Duration timeout) {
  const aws::Timing& timing = session.EC2->config().timing;
  auto start = timing.steadyNow();
  waitForProxyOrWarn(ctx, session, record, timeout);
  Duration spent = std::chrono::duration_cast<Duration>(timing.steadyNow() - start);
  waitForDistributionOrWarn(ctx, session, record, std::max(timeout - spent, Duration::zero()));
}

}  // namespace

void cmdUp(const Context& ctx, const Args& args) {
  UpFlags f = parseUpFlags(args);
  if (f.dryRun) {
    dryRunUp(PlanLaunch(f.options, f.region),
             {.outDir = f.outDir,
              .dumpPath = f.dumpUserData,
              .qr = qrCodesForStdout(f.qr),
              .json = f.json},
             std::cout);
    return;
  }
  AWS session = NewAWS(ctx, f.region, Auth{.Profile = f.profile});
  LaunchPlan plan = PlanLaunch(f.options, session.Region);
  checkTargetBeforeLaunch(ctx, f.options.SNI, session.Region, f.force, std::cout);
  checkOutDir(f.outDir);
  session.ResolveCredentials(ctx);
  std::cout << "==> launching in " << session.Region << std::endl;
  LaunchResult launched = Launch(ctx, session, plan, progressLines(std::cout));
  // A record that is not on disk is worth more than the wait.
  if (f.wait && !launched.unsaved) waitForAll(ctx, session, launched.record, f.timeout);
  printLaunched(launched.record, f, std::move(launched.unsaved));
}

}  // namespace vorn
