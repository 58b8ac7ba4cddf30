#include "cloud/aws/service_error.h"

#include <fmt/format.h>

#include "base/terminal_text.h"

namespace vorn::aws {

namespace {

// What a service says reaches the terminal and the interface: escaped, and
// bounded, yet long enough for EC2's encoded authorization failure messages,
// which users decode to learn which permission is missing.
constexpr std::size_t messageLimit = 4096;
constexpr std::size_t fieldLimit = 128;

}  // namespace

Error operationError(std::string_view serviceID, std::string_view operation, const Error& cause) {
  return wrapf(cause, "operation error {}: {}, ", serviceID, operation);
}

Error responseError(int status, std::string_view requestID, const Error& cause) {
  return wrapf(cause, "https response error StatusCode: {}, RequestID: {}, ", status,
               terminalSafe(requestID, fieldLimit));
}

Error redirectError(std::string_view location) {
  if (location.empty())
    return Error("the endpoint answered with a redirect that names no location");
  return errorf("the endpoint answered with a redirect to {} (check the region and endpoint URL)",
                terminalSafe(location, messageLimit));
}

Error apiError(ServiceFault fault, bool modelled) {
  fault.code = terminalSafe(fault.code, fieldLimit);
  fault.message = terminalSafe(fault.message, messageLimit);
  fault.requestID = terminalSafe(fault.requestID, fieldLimit);
  std::string message = fault.message.empty() && modelled ? fault.code : fault.message;
  std::string text = modelled ? fmt::format("{}: {}", fault.code, message)
                              : fmt::format("api error {}: {}", fault.code, message);
  return Error::service(std::move(text), std::move(fault));
}

}  // namespace vorn::aws
