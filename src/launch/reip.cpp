#include "launch/reip.h"

#include <fmt/format.h>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "launch/all_servers_refresh.h"
#include "launch/cdn_setup.h"
#include "launch/record_sync.h"

namespace vorn {

namespace {

constexpr std::chrono::minutes stopWait{10};
constexpr std::chrono::minutes runningWait{12};
// How long a failed run may spend finding out where it left the instance.
constexpr std::chrono::seconds lookupWait{10};

// The steps, in order; a run begins at the one the instance's state calls for.
enum class Step { stop, waitStopped, start, waitRunning };

// A second run would stop the server the first has just started, then wait
// for a stop that never comes; it is refused instead. The lock goes with
// the process, however it ends.
FileLock lockOut(const std::string& deploymentID) {
  checkDeploymentID(deploymentID);
  std::optional<FileLock> lock =
      FileLock::tryLock(joinPath(StateDir(), deploymentID + ".reip.lock"));
  if (!lock) {
    throw errorf("another vorn is giving deployment {} a new address; let it finish first",
                 deploymentID);
  }
  return std::move(*lock);
}

// The instance the record names, else the deployment's current one; only
// instances tagged with the deployment are among `found`.
ManagedInstance target(const Deployment& record, const DeploymentResources& found,
                       const std::string& region) {
  if (!record.InstanceID.empty()) {
    for (const ManagedInstance& instance : found.Instances) {
      if (instance.InstanceID == record.InstanceID) return instance;
    }
    if (!record.Region.empty() && record.Region != region) {
      throw errorf("instance {} of deployment {} is not in {}; its record places it in {}",
                   terminalSafe(record.InstanceID), record.ID, region, terminalSafe(record.Region));
    }
    throw errorf(
        "instance {} is not tagged ManagedBy=vorn with deployment {} in {}; refusing to "
        "give it a new address",
        record.InstanceID, record.ID, region);
  }
  const ManagedInstance* current = found.current();
  if (current == nullptr) throw errorf("no instance of deployment {} in {}", record.ID, region);
  return *current;
}

Step firstStep(const ManagedInstance& instance, const std::string& deploymentID) {
  if (instance.State == "running") return Step::stop;
  if (instance.State == "stopping") return Step::waitStopped;
  if (instance.State == "stopped") return Step::start;
  if (instance.State == "pending") return Step::waitRunning;
  throw errorf("instance {} of deployment {} is {}; only a live server can get a new address",
               instance.InstanceID, deploymentID, instance.State);
}

// The address to leave is the one the server has while it runs: the
// record's may be older (a copy of the state directory from before a run
// elsewhere). It is saved in the record before the stop, so that a running
// server whose address is not the one being left is known to have its new
// one already (a run cut off after the start), and so that a server that
// comes back at it is known not to have changed. Without a saved one and
// with the server not running, the record's address is all there is.
std::string addressToLeave(const Deployment& record, const ManagedInstance& instance) {
  if (!record.LeavingIP.empty()) return record.LeavingIP;
  if (instance.State == "running" && !instance.PublicIP.empty()) return instance.PublicIP;
  return record.PublicIP;
}

bool alreadyReaddressed(const ManagedInstance& instance, const std::string& leaving) {
  return instance.State == "running" && !instance.PublicIP.empty() && instance.PublicIP != leaving;
}

// Where the instance stands now, asked under the clean-up context so that
// an interrupted run can still say it; `guess` when the cloud cannot tell.
std::string stateNow(const Context& ctx, const AWS& aws, const ManagedInstance& instance,
                     const std::string& guess) {
  try {
    Context own = ctx.cleanup().withTimeout(lookupWait);
    for (const ManagedInstance& i : aws.FindDeployment(own, instance.DeploymentID).Instances) {
      if (i.InstanceID == instance.InstanceID) return i.State;
    }
  } catch (const Error&) {
  }
  return guess;
}

// Runs the steps from `from` on and returns the address the instance runs at.
std::string cycle(const Context& ctx, const AWS& aws, const ManagedInstance& instance, Step from,
                  std::string& lastKnown, const Progress& progress) {
  const std::string& id = instance.InstanceID;
  if (from <= Step::stop) {
    progress.emit("stopping {}", id);
    aws.StopInstance(ctx, id, instance.DeploymentID);
    lastKnown = "stopping";
  }
  if (from <= Step::waitStopped) {
    progress.emit("waiting for the instance to stop...");
    aws.WaitForStopped(ctx, id, stopWait);
    lastKnown = "stopped";
    progress.emit("instance stopped");
  }
  if (from <= Step::start) {
    progress.emit("starting {}", id);
    aws.StartInstance(ctx, id, instance.DeploymentID);
    lastKnown = "pending";
  }
  progress.emit("waiting for the instance to start...");
  return aws.WaitForRunning(ctx, id, runningWait);
}

std::string runningAddress(const Context& ctx, const AWS& aws, Deployment& record,
                           const ManagedInstance& instance, const std::string& leaving,
                           const Progress& progress) {
  if (alreadyReaddressed(instance, leaving)) {
    checkPublicIPv4(instance.InstanceID, instance.PublicIP);
    progress.emit("instance {} already runs at a new address", instance.InstanceID);
    return instance.PublicIP;
  }
  Step from = firstStep(instance, record.ID);
  if (!leaving.empty() && record.LeavingIP != leaving) {
    record.LeavingIP = leaving;
    record.Save();
  }
  std::string lastKnown = instance.State;
  try {
    return cycle(ctx, aws, instance, from, lastKnown, progress);
  } catch (const Error& e) {
    std::string state = stateNow(ctx, aws, instance, lastKnown);
    throw Error("", e,
                fmt::format(" (the server is left {}; run 'vorn reip {}' again to finish the job)",
                            state, shellQuote(record.ID)));
  }
}

Readdressed writeFiles(const Deployment& record, const std::string& outDir,
                       const Progress& progress) {
  try {
    Readdressed done{record, WriteArtifacts(record, ""), std::nullopt};
    if (!outDir.empty()) done.outDirFiles = WriteArtifacts(record, outDir);
    progress.emit("client files rewritten");
    return done;
  } catch (const Error& e) {
    std::string id = shellQuote(record.ID);
    std::string commands = fmt::format("'vorn creds {} --write'", id);
    if (!outDir.empty()) {
      commands += fmt::format(" and 'vorn creds {} --out-dir {}'", id, shellQuote(outDir));
    }
    throw wrapf(e, "the record holds the new address; {} write the files: ", commands);
  }
}

// The distribution's origin is the instance's DNS name, which the new
// address changed. The new address is what matters: a CloudFront failure
// here is a warning.
void moveCdnOrigin(const Context& ctx, const AWS& aws, const Deployment& record,
                   const Progress& progress) {
  if (record.Cdn->DistributionID.empty()) {
    progress.emit("the CDN route has no distribution yet; set it up with 'vorn cdn {}'",
                  shellQuote(record.ID));
    return;
  }
  try {
    std::string originDomain = aws.PublicDNSName(ctx, record.InstanceID);
    Distributions(aws).SetOriginDomain(ctx, record.Cdn->DistributionID, record.ID, originDomain);
    progress.emit(
        "CloudFront distribution {} now points at {}; the CDN route follows within "
        "minutes",
        record.Cdn->DistributionID, originDomain);
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    warnCdnFailure(progress, e, "the server works at its new address", record.ID);
  }
}

}  // namespace

Readdressed Reip(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                 const Progress& progress, const std::string& outDir) {
  FileLock lock = lockOut(deploymentID);
  Deployment record = LoadDeployment(deploymentID);
  // Without the keys no client file could carry the new address.
  requireSecrets(record);
  ManagedInstance instance = target(record, aws.FindDeployment(ctx, deploymentID), aws.Region);
  completeRecord(record, instance);
  progress.emit("instance {} is {}", instance.InstanceID, instance.State);
  std::string leaving = addressToLeave(record, instance);
  std::string address = runningAddress(ctx, aws, record, instance, leaving, progress);
  record.InstanceID = instance.InstanceID;
  record.PublicIP = address;
  record.LeavingIP.clear();
  // The fingerprint is the clients' alone: one `creds --fingerprint` chose
  // while this ran stays chosen.
  record.Fingerprint = LoadDeployment(deploymentID).Fingerprint;
  try {
    record.Save();
  } catch (const Error& e) {
    throw wrapf(e,
                "instance {} runs at {} but saving it failed; run 'vorn reip {}' again to "
                "finish the job: ",
                instance.InstanceID, address, shellQuote(deploymentID));
  }
  bool changed = address != leaving;
  if (changed) progress.emit("new public IP {}", address);
  Readdressed done = writeFiles(record, outDir, progress);
  if (changed && record.Cdn) moveCdnOrigin(ctx, aws, record, progress);
  refreshAllServers(progress);
  if (!changed) {
    throw errorf(
        "the address did not change: instance {} came back at {}, the address it had (an "
        "Elastic IP associated with it stays with it)",
        instance.InstanceID, address);
  }
  return done;
}

}  // namespace vorn
