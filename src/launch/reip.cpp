#include "launch/reip.h"

#include <fmt/format.h>

#include "base/shell_quote.h"
#include "launch/record_sync.h"

namespace vorn {

namespace {

constexpr std::chrono::minutes stopWait{10};
constexpr std::chrono::minutes runningWait{12};
// How long a failed run may spend finding out where it left the instance.
constexpr std::chrono::seconds lookupWait{10};

// The steps, in order; a run begins at the one the instance's state calls for.
enum class Step { stop, waitStopped, start, waitRunning };

// The instance the record names, else the deployment's current one; only
// instances tagged with the deployment are among `found`.
ManagedInstance target(const Deployment& record, const DeploymentResources& found,
                       const std::string& region) {
  if (!record.InstanceID.empty()) {
    for (const ManagedInstance& instance : found.Instances) {
      if (instance.InstanceID == record.InstanceID) return instance;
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

// A running instance whose address differs from the record's was started
// by a run that ended before it saved the address.
bool alreadyReaddressed(const Deployment& record, const ManagedInstance& instance) {
  return instance.State == "running" && !record.PublicIP.empty() && !instance.PublicIP.empty() &&
         instance.PublicIP != record.PublicIP;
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

// Runs the steps from `from` on and returns the new address.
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

std::string newAddress(const Context& ctx, const AWS& aws, const Deployment& record,
                       const ManagedInstance& instance, const Progress& progress) {
  if (alreadyReaddressed(record, instance)) {
    checkPublicIPv4(instance.InstanceID, instance.PublicIP);
    progress.emit("instance {} already runs at a new address", instance.InstanceID);
    return instance.PublicIP;
  }
  Step from = firstStep(instance, record.ID);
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

}  // namespace

Readdressed Reip(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                 const Progress& progress) {
  Deployment record = LoadDeployment(deploymentID);
  // Without the keys no client file could carry the new address.
  requireSecrets(record);
  ManagedInstance instance = target(record, aws.FindDeployment(ctx, deploymentID), aws.Region);
  completeRecord(record, instance);
  progress.emit("instance {} is {}", instance.InstanceID, instance.State);
  std::string address = newAddress(ctx, aws, record, instance, progress);
  record.InstanceID = instance.InstanceID;
  record.PublicIP = address;
  try {
    record.Save();
  } catch (const Error& e) {
    throw wrapf(e,
                "instance {} runs at {} but saving it failed; run 'vorn reip {}' again to "
                "finish the job: ",
                instance.InstanceID, address, shellQuote(deploymentID));
  }
  progress.emit("new public IP {}", address);
  try {
    ArtifactPaths files = WriteArtifacts(record, "");
    progress.emit("client files rewritten");
    return {std::move(record), std::move(files)};
  } catch (const Error& e) {
    throw wrapf(e, "the record holds the new address; 'vorn creds {} --write' writes the files: ",
                shellQuote(deploymentID));
  }
}

}  // namespace vorn
