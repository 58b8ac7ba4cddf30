#include "cloud/aws/service_error.h"

#include <fmt/format.h>

namespace vorn::aws {

Error operationError(std::string_view serviceID, std::string_view operation, const Error& cause) {
  return wrapf(cause, "operation error {}: {}, ", serviceID, operation);
}

Error responseError(int status, std::string_view requestID, const Error& cause) {
  return wrapf(cause, "https response error StatusCode: {}, RequestID: {}, ", status, requestID);
}

Error apiError(ServiceFault fault, bool modelled) {
  std::string message = fault.message.empty() && modelled ? fault.code : fault.message;
  std::string text = modelled ? fmt::format("{}: {}", fault.code, message)
                              : fmt::format("api error {}: {}", fault.code, message);
  return Error::service(std::move(text), std::move(fault));
}

}  // namespace vorn::aws
