// What an instance sent out and how long it ran, from CloudWatch's free EC2
// metrics, which outlive a stop and a termination; and what a CloudFront
// distribution served, from CloudFront's free metrics.
#include <algorithm>
#include <limits>

#include "base/quote.h"
#include "cloud/aws/cloudwatch.h"
#include "cloud/ec2_calls.h"
#include "cloud/metric_bytes.h"
#include "cloud/session.h"

namespace vorn {

namespace {

constexpr std::int64_t secondsPerDay = 86400;
constexpr std::int64_t secondsPerHour = 3600;
constexpr std::int64_t secondsPerSample = 60;
// Where CloudWatch keeps every distribution's metrics.
constexpr const char* cloudFrontMetricsRegion = "us-east-1";

std::uint64_t sumOf(const std::vector<aws::MetricDatapoint>& points) {
  std::uint64_t total = 0;
  for (const aws::MetricDatapoint& point : points) {
    std::optional<std::uint64_t> bytes = parseMetricBytes(point.value);
    if (!bytes) throw errorf("unreadable count {}", goQuote(point.value));
    if (*bytes > std::numeric_limits<std::uint64_t>::max() - total) {
      throw Error("the counts add up to more than 2^64");
    }
    total += *bytes;
  }
  return total;
}

// One statistic of a metric over [from, to).
std::vector<aws::MetricDatapoint> metric(const AWS& session, const Context& ctx,
                                         aws::MetricQuery query) {
  aws::ServiceClient cloudWatch = aws::cloudWatchClient(serviceConfig(session, "cloudwatch"));
  // CloudWatch reads whole seconds: a span within one must not become empty.
  query.start = std::chrono::floor<std::chrono::seconds>(query.start);
  query.end = std::chrono::ceil<std::chrono::seconds>(query.end);
  return aws::getMetricStatistics(ctx, cloudWatch, query);
}

// One statistic of an instance's AWS/EC2 metric over [from, to).
std::vector<aws::MetricDatapoint> instanceMetric(
    const AWS& session, const Context& ctx, const std::string& name, const std::string& instanceID,
    std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to,
    std::int64_t period, const std::string& statistic) {
  return metric(session, ctx,
                {.metricNamespace = "AWS/EC2",
                 .metricName = name,
                 .dimensions = {{"InstanceId", instanceID}},
                 .start = from,
                 .end = to,
                 .periodSeconds = period,
                 .statistic = statistic});
}

// The daily sums of a distribution's AWS/CloudFront metric over [from, to).
std::uint64_t distributionSum(const AWS& east, const Context& ctx, const std::string& name,
                              const std::string& distributionID,
                              std::chrono::system_clock::time_point from,
                              std::chrono::system_clock::time_point to) {
  return sumOf(metric(east, ctx,
                      {.metricNamespace = "AWS/CloudFront",
                       .metricName = name,
                       .dimensions = {{"DistributionId", distributionID}, {"Region", "Global"}},
                       .start = from,
                       .end = to,
                       .periodSeconds = secondsPerDay,
                       .statistic = "Sum"}));
}

}  // namespace

std::int64_t AWS::RunningSeconds(const Context& ctx, const std::string& instanceID,
                                 std::chrono::system_clock::time_point from,
                                 std::chrono::system_clock::time_point to) const {
  if (from >= to) return 0;
  try {
    std::uint64_t samples = sumOf(instanceMetric(*this, ctx, "CPUUtilization", instanceID, from, to,
                                                 secondsPerHour, "SampleCount"));
    std::int64_t span = std::chrono::ceil<std::chrono::seconds>(to - from).count();
    // More samples than minutes is a confused answer, not more time run.
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(samples, static_cast<std::uint64_t>(span / secondsPerSample + 1)) *
        secondsPerSample);
  } catch (const Error& e) {
    throw wrapf(e, "read running time of {}: ", instanceID);
  }
}

std::uint64_t AWS::NetworkOutBytes(const Context& ctx, const std::string& instanceID,
                                   std::chrono::system_clock::time_point from,
                                   std::chrono::system_clock::time_point to) const {
  if (from >= to) return 0;
  try {
    return sumOf(
        instanceMetric(*this, ctx, "NetworkOut", instanceID, from, to, secondsPerDay, "Sum"));
  } catch (const Error& e) {
    throw wrapf(e, "read network out of {}: ", instanceID);
  }
}

DistributionTraffic AWS::CloudFrontTraffic(const Context& ctx, const std::string& distributionID,
                                           std::chrono::system_clock::time_point from,
                                           std::chrono::system_clock::time_point to) const {
  if (from >= to) return {};
  try {
    AWS east = inRegion(cloudFrontMetricsRegion);
    return {distributionSum(east, ctx, "BytesDownloaded", distributionID, from, to),
            distributionSum(east, ctx, "Requests", distributionID, from, to)};
  } catch (const Error& e) {
    throw wrapf(e, "read CloudFront traffic of {}: ", distributionID);
  }
}

}  // namespace vorn
