// The parameters of vorn's EC2 calls with realistic values, named as the
// service model names them, for the wire and end-to-end tests.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vorn::aws::testing {

// What a launch refers to; the defaults are well-formed made-up IDs.
struct LaunchRefs {
  std::string image = "ami-0c1d2e3f4a5b6c7d8";
  std::string subnet = "subnet-0123456789abcdef0";
  std::string group = "sg-0a1b2c3d4e5f60718";
  std::string rootDevice = "/dev/sda1";
};

// "#!/bin/bash ..." gzipped, then base64: "+", "/" and "=" must all survive
// the form encoding.
inline const std::string userData =
    "H4sIAAAAAAACA1NW1E/KzNNPSizO4FJWKMsvylMoLU4tUkhJLElUMOBKrUhNVtDPLyjRT0ktyMmv1C0oyq+"
    "o1AMqBgDziYpTOQAAAA==";

inline nlohmann::json tagSpecParams(const std::string& resourceType) {
  return {{"ResourceType", resourceType},
          {"Tags",
           {{{"Key", "Name"}, {"Value", "vorn-1a2b3c4d"}},
            {{"Key", "ManagedBy"}, {"Value", "vorn"}},
            {{"Key", "VornDeploymentId"}, {"Value", "1a2b3c4d"}},
            {{"Key", "CreatedAt"}, {"Value", "2026-03-01T09:05:07Z"}}}}};
}

// The five inbound rules; the two SSH ones open `sshSource`, and every
// rule open to 0.0.0.0/0 is also open to ::/0.
inline nlohmann::json ingressParams(const std::string& group, const std::string& sshSource) {
  auto permission = [](const std::string& proto, int port, const std::string& cidr,
                       const std::string& desc) {
    nlohmann::json rule = {{"IpProtocol", proto},
                           {"FromPort", port},
                           {"ToPort", port},
                           {"IpRanges", {{{"CidrIp", cidr}, {"Description", desc}}}}};
    if (cidr == "0.0.0.0/0") {
      rule["Ipv6Ranges"] = {{{"CidrIpv6", "::/0"}, {"Description", desc}}};
    }
    return rule;
  };
  return {{"GroupId", group},
          {"IpPermissions",
           {permission("tcp", 22, sshSource, "SSH"),
            permission("tcp", 80, "0.0.0.0/0", "nginx redirect / cover site"),
            permission("tcp", 443, "0.0.0.0/0", "VLESS + REALITY"),
            permission("udp", 443, "0.0.0.0/0", "Hysteria2 (QUIC)"),
            permission("tcp", 8443, sshSource, "SSH fallback")}}};
}

// RunInstances without a key name or CPU credit mode.
inline nlohmann::json runInstancesParams(const std::string& type, const LaunchRefs& refs = {}) {
  return {
      {"ImageId", refs.image},
      {"InstanceType", type},
      {"MinCount", 1},
      {"MaxCount", 1},
      {"UserData", userData},
      {"BlockDeviceMappings",
       {{{"DeviceName", refs.rootDevice},
         {"Ebs",
          {{"VolumeType", "gp3"},
           {"VolumeSize", 20},
           {"Iops", 3000},
           {"Throughput", 125},
           {"DeleteOnTermination", true},
           {"Encrypted", true}}}}}},
      {"NetworkInterfaces",
       {{{"DeviceIndex", 0},
         {"SubnetId", refs.subnet},
         {"Groups", {refs.group}},
         {"AssociatePublicIpAddress", true},
         {"DeleteOnTermination", true}}}},
      {"MetadataOptions",
       {{"HttpEndpoint", "enabled"}, {"HttpTokens", "required"}, {"HttpPutResponseHopLimit", 1}}},
      {"TagSpecifications", {tagSpecParams("instance"), tagSpecParams("volume")}},
  };
}

}  // namespace vorn::aws::testing
