// Amazon CloudWatch over the query protocol (Version=2010-08-01): the
// statistics of one metric.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "cloud/aws/service_client.h"
#include "cloud/aws/timestamps.h"

namespace vorn::aws {

// A CloudWatch client for `config` (its endpoint the monitoring one).
ServiceClient cloudWatchClient(ClientConfig config);

struct MetricDimension {
  std::string name;   // "InstanceId"
  std::string value;  // "i-0123..."
};

// One metric with its dimensions, one statistic, over [start, end).
struct MetricQuery {
  std::string metricNamespace;  // "AWS/EC2"
  std::string metricName;       // "NetworkOut"
  std::vector<MetricDimension> dimensions;
  WallTime start;
  WallTime end;
  std::int64_t periodSeconds = 86400;  // a multiple of 60
  std::string statistic = "Sum";
};

// One period's value, as the answer writes it: the number stays text
// ("1.23456789E9") so that callers can read it exactly.
struct MetricDatapoint {
  WallTime timestamp;
  std::string value;
};

// GetMetricStatistics; the datapoints in the answer's order (CloudWatch
// gives them unordered). Throws "operation error CloudWatch:
// GetMetricStatistics, ...".
std::vector<MetricDatapoint> getMetricStatistics(const Context& ctx, const ServiceClient& client,
                                                 const MetricQuery& query);

}  // namespace vorn::aws
