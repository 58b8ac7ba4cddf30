// What an instance sent out, from CloudWatch's free EC2 metrics.
#include <limits>

#include "base/quote.h"
#include "cloud/aws/cloudwatch.h"
#include "cloud/ec2_calls.h"
#include "cloud/metric_bytes.h"
#include "cloud/session.h"

namespace vorn {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

std::uint64_t sumOf(const std::vector<aws::MetricDatapoint>& points) {
  std::uint64_t total = 0;
  for (const aws::MetricDatapoint& point : points) {
    std::optional<std::uint64_t> bytes = parseMetricBytes(point.value);
    if (!bytes) throw errorf("unreadable byte count {}", goQuote(point.value));
    if (*bytes > std::numeric_limits<std::uint64_t>::max() - total) {
      throw Error("the byte counts add up to more than 2^64");
    }
    total += *bytes;
  }
  return total;
}

}  // namespace

std::uint64_t AWS::NetworkOutBytes(const Context& ctx, const std::string& instanceID,
                                   std::chrono::system_clock::time_point from,
                                   std::chrono::system_clock::time_point to) const {
  if (from >= to) return 0;
  aws::ServiceClient cloudWatch = aws::cloudWatchClient(serviceConfig(*this, "cloudwatch"));
  aws::MetricQuery query{.metricNamespace = "AWS/EC2",
                         .metricName = "NetworkOut",
                         .dimensionName = "InstanceId",
                         .dimensionValue = instanceID,
                         .start = from,
                         .end = to,
                         .periodSeconds = secondsPerDay,
                         .statistic = "Sum"};
  try {
    return sumOf(aws::getMetricStatistics(ctx, cloudWatch, query));
  } catch (const Error& e) {
    throw wrapf(e, "read network out of {}: ", instanceID);
  }
}

}  // namespace vorn
