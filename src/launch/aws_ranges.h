// AWS's published address ranges (ip-ranges.json): whether an address is
// one of CloudFront's edges, or lies in a region's own ranges.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"

namespace vorn {

inline constexpr const char* awsRangesURL = "https://ip-ranges.amazonaws.com/ip-ranges.json";

struct AwsPrefix {
  int family = 0;  // AF_INET or AF_INET6
  std::array<std::uint8_t, 16> network{};
  int length = 0;
  std::string region;
  std::string service;
};

struct AddressPlace {
  bool cloudFront = false;
  bool inRegion = false;  // in a prefix of the region's own (EC2, AMAZON and the rest)
};

class AwsRanges {
 public:
  // Reads the document's "prefixes" and "ipv6_prefixes"; throws Error when
  // it is no such document. Entries whose prefix cannot be read are passed
  // over.
  static AwsRanges parse(std::string_view json);
  // Where the numeric address `ip` lies; nothing when it cannot be read.
  AddressPlace place(const std::string& ip, const std::string& region) const;
  std::size_t size() const { return prefixes_.size(); }

 private:
  std::vector<AwsPrefix> prefixes_;
};

// Fetches and parses the ranges at `url` within `timeout`. Throws Error.
AwsRanges fetchAwsRanges(const Context& ctx, const std::string& url,
                         std::chrono::milliseconds timeout);

}  // namespace vorn
