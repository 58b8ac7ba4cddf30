#include "cloud/aws/cloudwatch.h"

#include <fmt/chrono.h>

#include "cloud/aws/query.h"
#include "cloud/aws/xml.h"

namespace vorn::aws {

namespace {

// ISO 8601 in UTC, whole seconds: the form botocore's query serializer writes.
std::string isoSeconds(WallTime time) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}",
                     std::chrono::time_point_cast<std::chrono::seconds>(time));
}

std::vector<MetricDatapoint> datapointsFrom(const HttpResponse& response,
                                            const std::string& statistic) {
  XmlDocument doc = XmlDocument::parse(response.body);
  if (xmlSelect(doc.root(), "GetMetricStatisticsResult").empty()) {
    throw Error("no GetMetricStatisticsResult in the answer");
  }
  std::vector<MetricDatapoint> points;
  for (pugi::xml_node member :
       xmlSelect(doc.root(), "GetMetricStatisticsResult/Datapoints/member")) {
    std::string when = xmlText(member, "Timestamp");
    std::optional<WallTime> timestamp = parseISO8601(when);
    if (!timestamp) throw errorf("unreadable Timestamp {}", when);
    std::string value = xmlText(member, statistic);
    if (value.empty()) throw errorf("a datapoint of {} has no {}", when, statistic);
    points.push_back({*timestamp, value});
  }
  return points;
}

}  // namespace

ServiceClient cloudWatchClient(ClientConfig config) {
  return {{"CloudWatch", "monitoring"}, std::move(config)};
}

std::vector<MetricDatapoint> getMetricStatistics(const Context& ctx, const ServiceClient& client,
                                                 const MetricQuery& query) {
  FormParams params = {{"Action", "GetMetricStatistics"},
                       {"Version", "2010-08-01"},
                       {"Namespace", query.metricNamespace},
                       {"MetricName", query.metricName}};
  for (std::size_t i = 0; i < query.dimensions.size(); ++i) {
    std::string member = fmt::format("Dimensions.member.{}.", i + 1);
    params.emplace_back(member + "Name", query.dimensions[i].name);
    params.emplace_back(member + "Value", query.dimensions[i].value);
  }
  params.insert(params.end(), {{"StartTime", isoSeconds(query.start)},
                               {"EndTime", isoSeconds(query.end)},
                               {"Period", std::to_string(query.periodSeconds)},
                               {"Statistics.member.1", query.statistic}});
  OperationCall call{"GetMetricStatistics",
                     formRequest(client.url("/"), std::move(params)),
                     parseXmlError,
                     {"InvalidParameterValue", "MissingParameter", "InvalidParameterCombination",
                      "InternalServiceError"}};
  return client.sendAndDecode(ctx, call, [&](const HttpResponse& response) {
    return datapointsFrom(response, query.statistic);
  });
}

}  // namespace vorn::aws
