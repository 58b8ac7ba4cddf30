// The open cloud session and every cloud operation vorn performs. All
// operations take the run's context first, block until the cloud answers
// and throw Error with the context of the failed step as a prefix; a
// service error stays reachable as the cause (Error::serviceFault()).
// Nothing here retries except the client itself and DeleteSecurityGroup.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/port_range.h"
#include "cloud/aws/ec2_client.h"
#include "cloud/aws/endpoints.h"
#include "cloud/aws/environment.h"
#include "cloud/aws/ssm_client.h"
#include "cloud/aws/timing.h"

namespace vorn {

// The region the cloud commands work in unless told otherwise.
inline constexpr const char* defaultRegion = "ap-northeast-2";

// How to authenticate. The zero value leaves everything to the standard
// resolution (environment, shared config and credentials files).
struct Auth {
  std::string Profile{};
  std::string AccessKeyID{};
  std::string SecretAccessKey{};
  std::string SessionToken{};

  // Both key fields set; half a key pair counts as no keys.
  bool Static() const { return !AccessKeyID.empty() && !SecretAccessKey.empty(); }
};

// The request for one instance; see RunInstance.
struct LaunchSpec {
  std::string DeploymentID;
  std::string AMI;
  std::string InstanceType;
  std::string SubnetID;
  std::string SecurityGrp;
  // A second group, given beside the first when it is not empty: the CDN
  // origin's rule, when it would not fit the first.
  std::string OriginSecurityGrp;
  std::string KeyName;   // empty: no SSH key
  std::string UserData;  // already gzip-compressed and base64-encoded
  std::int32_t VolumeSizeGB = 0;
  std::int32_t VolumeIOPS = 0;
  std::int32_t VolumeTputMB = 0;
  std::string CPUCredits;  // sent only for burstable types; may be empty
  // RFC 3339 UTC; when set, the instance is tagged with it and terminates
  // when it shuts itself down.
  std::string ExpiresAt;
  // When set, the instance is tagged with the cap it enforces on itself.
  std::optional<std::int64_t> MaxTrafficBytes;
  // The instance may read its own tags through the metadata service: a
  // server with a CDN route learns its distribution's domain so.
  bool InstanceMetadataTags = false;
};

// One instance tagged ManagedBy=vorn (or quillbox), as the cloud reports it.
struct ManagedInstance {
  std::string DeploymentID{};  // "" when untagged
  std::string InstanceID{};
  // pending, running, stopping, stopped, shutting-down (terminated only
  // from FindDeployment)
  std::string State{};
  std::string PublicIP{};  // "" when none
  std::string InstanceType{};
  // nullopt when the cloud gave no launch time (Go's zero time).
  std::optional<std::chrono::system_clock::time_point> LaunchedAt{};
  std::string ExpiresAt{};  // the expiry tag's value; "" when untagged
  // When vorn launched it, from its CreatedAt tag; nullopt when untagged or
  // unreadable. Unlike LaunchedAt, a stop and start leaves it.
  std::optional<std::chrono::system_clock::time_point> CreatedAt{};
};

// A pending or running instance of the region, vorn's or not.
struct RunningInstance {
  std::string InstanceType;
  bool Ours = false;  // tagged ManagedBy=vorn (or quillbox)
};

// A key pair as EC2 lists it.
struct KeyPairRef {
  std::string Name;
  std::string ID;
};

// What the cloud holds of one deployment, found by its tags: ManagedBy
// and the deployment ID.
struct DeploymentResources {
  std::vector<ManagedInstance> Instances{};  // terminated ones included
  std::vector<std::string> SecurityGroupIDs{};
  std::vector<KeyPairRef> KeyPairs{};

  // The instance that is not terminated, else the last one listed; null
  // when there is none.
  const ManagedInstance* current() const;
  bool anyLeft() const;  // a group, a key pair or an instance not terminated
};

// The AWS-managed prefix list of CloudFront's origin-facing addresses (IPv4).
inline constexpr const char* cloudFrontOriginPrefixListName =
    "com.amazonaws.global.cloudfront.origin-facing";

// An AWS-managed prefix list as a region has it.
struct ManagedPrefixList {
  std::string ID;  // "pl-3b927c52", different in each region
  // What a rule naming it weighs against the security group's rules quota
  // (60 inbound by default), whatever its entries now.
  int MaxEntries = 0;
};

// The inbound rules a security group holds per address family, by EC2's
// default quota.
inline constexpr int securityGroupRuleQuota = 60;

// The ports a server opens to the world beyond the proxy's five, each
// when its launch asked for it.
struct ExtraPorts {
  // UDP, Hysteria's hopping range.
  std::optional<PortRange> hopPorts;
  // TCP, the XHTTP inbound's.
  std::optional<int> xhttpPort;
};

// The IPv4 inbound rules CreateSecurityGroup opens (also the weight of each
// IPv6 one): the proxy's five, and one more for each of `extra`'s ports.
int proxyIngressRuleCount(const ExtraPorts& extra);

// Who the session's credentials are.
// What a CloudFront distribution served its viewers.
struct DistributionTraffic {
  std::uint64_t bytesDownloaded = 0;
  std::uint64_t requests = 0;
};

struct CallerIdentity {
  std::string Account;
  std::string ARN;
};

// An open session in one region. Not changed after NewAWS; copies share
// the clients, which are safe to use from several threads.
struct AWS {
  std::shared_ptr<const aws::Ec2Client> EC2;
  std::shared_ptr<const aws::SsmClient> SSM;
  std::string Region;
  std::shared_ptr<const aws::EndpointResolver> Endpoints;
  // Where the credentials come from ("environment variables", a profile
  // and its kind, a role), or "none".
  std::string CredentialSource;

  // The same account and credentials in another region, sharing this
  // session's credential cache and connections; makes no call. Throws
  // when `region` cannot name an endpoint.
  AWS inRegion(const std::string& region) const;
  // The regions enabled for the account, by name, from DescribeRegions
  // (see regionNames).
  std::vector<std::string> EnabledRegions(const Context& ctx) const;

  // The same session, except that every EC2 action but the reads goes
  // with DryRun=true: EC2 answers whether it would allow it and changes
  // nothing. Operations keep building their requests as they always do.
  AWS dryRun() const;

  // STS GetCallerIdentity in the session's region. `clockSkew` gets how far AWS's clock is ahead
  // of ours, from the Date of the answer, also when the call is refused;
  // it stays unset when no answer came.
  CallerIdentity GetCallerIdentity(const Context& ctx,
                                   std::optional<std::chrono::nanoseconds>& clockSkew) const;
  // The opt-in status DescribeRegions (AllRegions) gives `region`
  // ("opt-in-not-required", "opted-in", "not-opted-in"); nullopt when the
  // account has no such region.
  std::optional<std::string> RegionOptInStatus(const Context& ctx, const std::string& region) const;
  // The opt-in status of every region of the account, by name, from one
  // DescribeRegions (AllRegions).
  std::map<std::string, std::string, std::less<>> RegionOptInStatuses(const Context& ctx) const;
  // The applied value of EC2 quota `quotaCode` in the session's region,
  // from Service Quotas; nullopt when the answer holds none.
  std::optional<double> EC2Quota(const Context& ctx, const std::string& quotaCode) const;
  // Every product of the Price List's `serviceCode` ("AmazonEC2") whose
  // attributes match `filters` ({"regionCode", "eu-west-1"}), each a JSON
  // document as the Price List sends it, from every page of the answer.
  // Asks the Price List's own region whatever the session's.
  std::vector<std::string> PriceListProducts(
      const Context& ctx, const std::string& serviceCode,
      const std::vector<std::pair<std::string, std::string>>& filters) const;
  // The ID of the VPC's own "default" security group.
  std::string DefaultSecurityGroup(const Context& ctx, const std::string& vpcID) const;

  // Obtains the credentials every call signs with, from wherever they come
  // (a process, a role, the SSO cache); makes no call to EC2. Throws
  // "get credentials: <cause>", of kind credentialsUnavailable.
  void ResolveCredentials(const Context& ctx) const;

  // One read-only call; the common failures come back as sentences for the
  // operator: rejected keys, missing permissions, a region not enabled.
  // Everything else: "could not reach EC2 in <region>: <cause>".
  void CheckAuth(const Context& ctx) const;

  // The image ID of the current Ubuntu `release` ("24.04") for `arch`
  // ("arm64", "amd64"), from Canonical's public SSM parameter.
  std::string ResolveAMI(const Context& ctx, const std::string& release,
                         const std::string& arch) const;
  // The default VPC and its first subnet that maps public IPs (else its
  // first subnet): {VPC ID, subnet ID}.
  std::pair<std::string, std::string> defaultVPCSubnet(const Context& ctx) const;
  std::string SubnetVPC(const Context& ctx, const std::string& subnetID) const;

  // "vorn-<id>" with the proxy's five inbound rules, and one more for each
  // of `extra`'s ports; the SSH rules (22 and 8443) open `sshCIDR` only.
  // Returns the group ID. A group whose rules could not be added is deleted
  // again.
  std::string CreateSecurityGroup(const Context& ctx, const std::string& deploymentID,
                                  const std::string& vpcID, const std::string& sshCIDR,
                                  const ExtraPorts& extra = {}) const;
  // Opens the proxy's inbound rules on `groupID`, as CreateSecurityGroup does.
  void AuthorizeProxyIngress(const Context& ctx, const std::string& groupID,
                             const std::string& sshCIDR, const ExtraPorts& extra = {}) const;
  // The region's CloudFront origin-facing prefix list; throws when the
  // region has none.
  ManagedPrefixList CloudFrontOriginPrefixList(const Context& ctx) const;
  // "vorn-<id>-cdn", tagged as the deployment's first group is, with no
  // inbound rule: the home of the CDN origin's rule when that would not fit
  // the first. Returns the group ID.
  std::string CreateOriginSecurityGroup(const Context& ctx, const std::string& deploymentID,
                                        const std::string& vpcID) const;
  // Opens TCP `port` on `groupID` to the addresses of `prefixListID` only.
  void AuthorizePrefixListIngress(const Context& ctx, const std::string& groupID, int port,
                                  const std::string& prefixListID,
                                  const std::string& description) const;
  // A fresh ed25519 key pair "vorn-<id>": {key name, private key PEM}.
  std::pair<std::string, std::string> CreateKeyPair(const Context& ctx,
                                                    const std::string& deploymentID) const;

  std::string rootDeviceName(const Context& ctx, const std::string& imageID) const;
  // Starts exactly one instance and returns its ID. Every call for the same
  // deployment carries the same client token, so a request repeated after
  // a lost answer gets the instance the first one started.
  std::string RunInstance(const Context& ctx, const LaunchSpec& spec) const;
  // Waits up to `maxWait` for the instance to run; returns its public IPv4.
  // Anything else in its place throws, named (made safe) in the message.
  std::string WaitForRunning(const Context& ctx, const std::string& instanceID,
                             std::chrono::nanoseconds maxWait) const;
  // The public DNS name EC2 gives the instance while it has a public
  // address ("ec2-203-0-113-7.eu-west-1.compute.amazonaws.com"); throws
  // when it has none.
  std::string PublicDNSName(const Context& ctx, const std::string& instanceID) const;
  // Adds the tag `key`=`value` to the instance, replacing a value it had;
  // callers check the instance is ours first.
  void TagInstance(const Context& ctx, const std::string& instanceID, const std::string& key,
                   const std::string& value) const;

  // The region's managed instances that are not terminated, in the order
  // of the cloud's first answer page.
  std::vector<ManagedInstance> ListManaged(const Context& ctx) const;
  // The region's managed instances that are terminated, as long as EC2
  // still shows them (about an hour).
  std::vector<ManagedInstance> ListManagedTerminated(const Context& ctx) const;
  // Every pending or running instance of the region, tagged or not, from
  // every page of the answer.
  std::vector<RunningInstance> RunningInstances(const Context& ctx) const;
  // Every instance tagged as ours with `deploymentID`, in any state; one call.
  std::vector<ManagedInstance> DeploymentInstances(const Context& ctx,
                                                   const std::string& deploymentID) const;
  // Every instance, security group and key pair tagged as ours with
  // `deploymentID`, in any state.
  DeploymentResources FindDeployment(const Context& ctx, const std::string& deploymentID) const;
  // The deployments that own a security group or key pair tagged as ours.
  // Two calls, made at the same time.
  std::set<std::string> DeploymentsWithResources(const Context& ctx) const;

  // What the instance wrote to its serial console, decoded: the latest
  // output where the instance type keeps it, else the copy EC2 buffered last
  // ("" before the first). Callers check the instance is ours first.
  std::string ConsoleOutput(const Context& ctx, const std::string& instanceID) const;

  // The size in GiB of every volume tagged as ours that is attached, summed
  // by the instance it is attached to. One call.
  std::map<std::string, std::int64_t> ManagedVolumeGiB(const Context& ctx) const;

  // The seconds the instance ran over [from, to), to the minute: EC2
  // samples CPUUtilization once a minute while an instance runs, so the
  // count of CloudWatch's samples in hourly periods; 0 without a call when
  // the span is empty. Throws "read running time of <id>: <cause>".
  std::int64_t RunningSeconds(const Context& ctx, const std::string& instanceID,
                              std::chrono::system_clock::time_point from,
                              std::chrono::system_clock::time_point to) const;
  // The bytes the instance sent out over [from, to): the sum of
  // CloudWatch's AWS/EC2 NetworkOut for it in daily periods from `from`;
  // 0 without a call when the span is empty. Throws "read network out of
  // <id>: <cause>".
  std::uint64_t NetworkOutBytes(const Context& ctx, const std::string& instanceID,
                                std::chrono::system_clock::time_point from,
                                std::chrono::system_clock::time_point to) const;
  // What CloudFront distribution `distributionID` served over [from, to):
  // the sums of AWS/CloudFront's BytesDownloaded and Requests in daily
  // periods, which CloudWatch keeps in us-east-1 under Region=Global
  // whatever the session's region; zeros without a call when the span is
  // empty. Throws "read CloudFront traffic of <id>: <cause>".
  DistributionTraffic CloudFrontTraffic(const Context& ctx, const std::string& distributionID,
                                        std::chrono::system_clock::time_point from,
                                        std::chrono::system_clock::time_point to) const;

  // The guarded removals: each refuses (and changes nothing) unless the
  // live resource is tagged ManagedBy=vorn or quillbox.
  void assertManaged(const Context& ctx, const std::string& instanceID) const;
  void TerminateInstance(const Context& ctx, const std::string& instanceID,
                         std::chrono::nanoseconds maxWait) const;
  void assertManagedSG(const Context& ctx, const std::string& groupID) const;

  // Stopping and starting, guarded like the removals but stricter: each
  // refuses (and changes nothing) unless the live instance is tagged as
  // ours with `deploymentID`. EC2 answers a call for the state the instance
  // is already in (or moving to) unchanged.
  void StopInstance(const Context& ctx, const std::string& instanceID,
                    const std::string& deploymentID) const;
  // Waits up to `maxWait` for the instance to be stopped.
  void WaitForStopped(const Context& ctx, const std::string& instanceID,
                      std::chrono::nanoseconds maxWait) const;
  // Starting brings a new public address; WaitForRunning reads it.
  void StartInstance(const Context& ctx, const std::string& instanceID,
                     const std::string& deploymentID) const;
  // Retries while the group is still in use (12 attempts, 5 s apart); an
  // end of the context during a pause throws the context's own error.
  void DeleteSecurityGroup(const Context& ctx, const std::string& groupID) const;
  // Deletes the key pair `keyName` only when EC2 shows it tagged as ours
  // with `deploymentID`; one that does not exist counts as deleted.
  void DeleteKeyPair(const Context& ctx, const std::string& keyName,
                     const std::string& deploymentID) const;
};

// The region names of a DescribeRegions answer, sorted, each once. Throws
// "describe regions: the answer names no region" when there is none.
std::vector<std::string> regionNames(const aws::XmlDocument& answer);

// Canonical's public SSM parameter that names the current image of Ubuntu
// `release` ("24.04") for `arch` ("arm64", "amd64").
std::string ubuntuImageParameter(const std::string& release, const std::string& arch);

// The public address the cloud reported for `instanceID` goes into links,
// files and the terminal: anything but an IPv4 address throws, naming it
// (made safe).
void checkPublicIPv4(const std::string& instanceID, const std::string& address);

// What RunInstance sends for `spec`, named as EC2's API names them, the root
// volume on `rootDevice` (the image's root device name).
nlohmann::json runInstancesParams(const LaunchSpec& spec, const std::string& rootDevice);

// Resolves region, credentials and endpoints; makes no call to the cloud.
// Throws "load AWS config: <cause>", "invalid AWS region %q: <reason>" for
// a name that is no region's (checkRegionName) or, when no region is set
// anywhere, "no AWS region configured: pass --region, set AWS_REGION, or
// configure a profile".
AWS NewAWS(const Context& ctx, const std::string& region, const Auth& auth);

// NewAWS with the environment and the clients' clock given instead of the
// process's.
AWS newAWS(const Context& ctx, const std::string& region, const Auth& auth,
           const aws::Environment& env, const aws::Timing& timing);

}  // namespace vorn
