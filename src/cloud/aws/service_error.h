// The text of a failed call, worded as the AWS SDK for Go v2 words it, so
// that what users see can be looked up:
//   operation error EC2: DescribeVpcs, https response error StatusCode: 400,
//   RequestID: 1b2c..., api error InvalidParameterValue: Value (x) for ...
// Each layer wraps the next, so the fault and the context's kinds stay
// testable along the cause chain.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vorn::aws {

// "operation error <service>: <operation>, " + cause
Error operationError(std::string_view serviceID, std::string_view operation, const Error& cause);

// "https response error StatusCode: <status>, RequestID: <id>, " + cause
Error responseError(int status, std::string_view requestID, const Error& cause);

// A 3xx answer, which AWS clients do not follow: where it pointed to.
Error redirectError(std::string_view location);

// The service's refusal. Code, message and request ID are escaped for the
// terminal and the message shortened. Errors the service model declares read
// "<Code>: <Message>", the rest "api error <Code>: <Message>".
Error apiError(ServiceFault fault, bool modelled);

}  // namespace vorn::aws
