// The query protocols: form-encoded requests (EC2's dialect and the plain
// one STS speaks) and XML error answers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "cloud/aws/http.h"

namespace vorn::aws {

using FormParams = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded as the Go SDK writes it: pairs sorted
// by key, unreserved characters kept, spaces as "+", the rest %XX.
std::string formEncode(FormParams params);

// POST `url` with `params` as a form body.
HttpRequest formRequest(std::string url, FormParams params);

// The form pairs of EC2 `operation` with `params`, including Action and
// Version. `params` uses the member names of the service model, as botocore
// and the SDKs take them ("Filters", "InstanceIds", "TagSpecifications");
// they are flattened as EC2 wants them ("Filter.1.Value.1", "InstanceId.1",
// "TagSpecification.1.Tag.1.Key"). Null values are left out. Throws on an
// operation outside the model, an unknown member or a value of the wrong type.
FormParams ec2QueryParams(std::string_view operation, const nlohmann::json& params);

// The fault in an XML error answer: EC2's
// <Response><Errors><Error><Code/><Message/></Error></Errors><RequestID/>, or
// the query protocol's <ErrorResponse><Error>...</Error><RequestId/>. An
// answer without one reads as code "UnknownError".
ServiceFault parseXmlError(const HttpResponse& response);

}  // namespace vorn::aws
