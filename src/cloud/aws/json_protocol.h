// The JSON protocols: AWS JSON 1.1 requests (SSM) and the error answers of
// both JSON dialects (AWS JSON and REST-JSON, as the SSO portal speaks).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "cloud/aws/http.h"

namespace vorn::aws {

// POST `url` with Content-Type application/x-amz-json-1.1 and
// X-Amz-Target "<targetPrefix>.<operation>" ("AmazonSSM.GetParameter").
HttpRequest jsonRequest(std::string url, std::string_view targetPrefix, std::string_view operation,
                        const nlohmann::json& input);

// Parses a JSON answer body; throws when it is not JSON. An empty body
// reads as an empty object.
nlohmann::json parseJsonBody(std::string_view body);

// The fault in a JSON error answer. The code comes from the
// X-Amzn-ErrorType header, else the body's "__type" or "code", with any
// ":..." suffix and "namespace#" prefix cut off; the message from
// "message" or "Message"; the request id from x-amzn-RequestId.
ServiceFault parseJsonError(const HttpResponse& response);

}  // namespace vorn::aws
