#include "cli/dry_run.h"

#include <ostream>

#include <fmt/ostream.h>
#include <nlohmann/json.hpp>

#include "artifacts/cdn_route.h"
#include "artifacts/record_json.h"
#include "artifacts/sheet.h"
#include "base/error.h"
#include "base/files.h"
#include "base/terminal_text.h"
#include "cli/out_dir.h"
#include "cloud/instance_types.h"
#include "payload/userdata.h"

namespace vorn {

namespace {

// A documentation address (RFC 5737) and the distribution of AWS's own
// examples: obviously not a real server.
constexpr const char* placeholderIP = "203.0.113.10";
constexpr const char* placeholderDistributionID = "EDFDVBD6EXAMPLE";
constexpr const char* placeholderDomain = "d111111abcdef8.cloudfront.net";

// The plan's record as the sheet shows it once the cloud has answered. The
// plan's own record, which --json prints, stays as the launch saves it.
Deployment rehearsedRecord(const LaunchPlan& plan) {
  Deployment d = plan.record;
  d.InstanceID = "i-dryrun";
  d.PublicIP = placeholderIP;
  if (d.Cdn) {
    d.Cdn->DistributionID = placeholderDistributionID;
    d.Cdn->Domain = placeholderDomain;
  }
  return d;
}

std::string_view placeholderNote(const LaunchPlan& plan) {
  if (!plan.record.Cdn) {
    return "    (dry run: no AWS resources were created. The IP below is a placeholder,\n"
           "     and a real launch would also create an SSH key pair under ~/.vorn.)\n";
  }
  return "    (dry run: no AWS resources were created. The IP and the CloudFront\n"
         "     domain below are placeholders, and a real launch would also create an\n"
         "     SSH key pair under ~/.vorn.)\n";
}

void writeDump(const std::string& path, const std::string& script) {
  try {
    replaceFile(path, script, 0600);  // holds the server's secrets
  } catch (const Error& e) {
    throw wrapf(e, "write {}: ", path);
  }
}

// The RunInstances parameters, null where the launch learns the value from
// the cloud.
nlohmann::json requestParams(const LaunchPlan& plan) {
  const LaunchSpec& spec = plan.request;
  nlohmann::json params = runInstancesParams(spec, "");
  if (spec.AMI.empty()) params["ImageId"] = nullptr;
  params["BlockDeviceMappings"][0]["DeviceName"] = nullptr;
  nlohmann::json& interface = params["NetworkInterfaces"][0];
  if (spec.SubnetID.empty()) interface["SubnetId"] = nullptr;
  interface["Groups"] = nullptr;
  if (!plan.options.NoKey && spec.KeyName.empty()) params["KeyName"] = nullptr;
  return params;
}

void printJSON(const LaunchPlan& plan, const std::string& cost, const std::string& script,
               std::ostream& out) {
  const LaunchOptions& o = plan.options;
  const std::string& userData = plan.request.UserData;
  nlohmann::json doc = {
      {"record", nlohmann::json::parse(encodeDeployment(plan.record))},
      {"image_parameter", o.AMI.empty() ? nlohmann::json(plan.imageParameter()) : nullptr},
      {"cost", cost},
      {"user_data",
       {{"raw_bytes", script.size()},
        {"gzipped_bytes", gzippedLen(userData)},
        {"base64_bytes", userData.size()}}},
      {"run_instances", requestParams(plan)},
  };
  out << doc.dump(2) << "\n";
}

void printSummary(const LaunchPlan& plan, const std::string& cost, const std::string& script,
                  const RehearsalOutput& output, std::ostream& out) {
  const LaunchOptions& o = plan.options;
  out << "==> deployment " << plan.record.ID << "\n";
  fmt::print(out, "    instance type   {} ({})\n", o.InstanceType, plan.arch);
  if (!o.AMI.empty()) {
    fmt::print(out, "    image           {}\n", o.AMI);
  } else {
    fmt::print(out, "    image           would resolve {}\n", plan.imageParameter());
  }
  // The same line a real launch prints, so one grep finds both.
  fmt::print(out, "    cost: {}\n", terminalSafe(cost));
  out << (isBurstable(o.InstanceType) ? "    cpu credits     applies (burstable family)\n"
                                      : "    cpu credits     n/a (not a burstable family)\n");
  const std::string& userData = plan.request.UserData;
  fmt::print(out,
             "    user data       {} bytes raw, {} gzipped, {} base64 (EC2 limit {} gzipped)\n",
             script.size(), gzippedLen(userData), userData.size(), maxUserDataBytes);
  if (plan.record.Cdn) {
    fmt::print(out,
               "    cdn route       a CloudFront distribution to the instance's DNS name, port {} "
               "open to {} only\n",
               cdnOriginPort, cloudFrontOriginPrefixListName);
  }
  if (!output.dumpPath.empty()) fmt::print(out, "    cloud-init      {}\n", output.dumpPath);
  out << "\n" << placeholderNote(plan) << "\n";
  Deployment record = rehearsedRecord(plan);
  out << CredentialsText(record.Params(), record);
  printQRCodes(out, record.Params(), record.ID, output.qr);
}

}  // namespace

void dryRunUp(const LaunchPlan& plan, const RehearsalOutput& output, std::ostream& out) {
  checkOutDir(output.outDir);
  std::string script = decodeUserData(plan.request.UserData);
  if (!output.dumpPath.empty()) writeDump(output.dumpPath, script);
  std::string cost =
      plan.estimate(cachedPrices(plan.record.Region, plan.record.InstanceType), cachedCdnPrices);
  if (output.json) {
    printJSON(plan, cost, script, out);
  } else {
    printSummary(plan, cost, script, output, out);
  }
  if (output.outDir.empty()) return;
  ArtifactPaths paths = WriteArtifacts(rehearsedRecord(plan), output.outDir);
  if (!output.json) {
    fmt::print(out, "\n  credentials   {}\n  sing-box      {}\n", paths.credPath,
               paths.singboxPath);
  }
}

}  // namespace vorn
