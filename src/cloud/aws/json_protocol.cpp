#include "cloud/aws/json_protocol.h"

namespace vorn::aws {

namespace {

std::string sanitizeCode(std::string code) {
  if (auto colon = code.find(':'); colon != std::string::npos) code.resize(colon);
  if (auto hash = code.rfind('#'); hash != std::string::npos) code.erase(0, hash + 1);
  return code;
}

std::string stringField(const nlohmann::json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

}  // namespace

HttpRequest jsonRequest(std::string url, std::string_view targetPrefix, std::string_view operation,
                        const nlohmann::json& input) {
  return {"POST",
          std::move(url),
          {{"Content-Type", "application/x-amz-json-1.1"},
           {"X-Amz-Target", std::string(targetPrefix) + "." + std::string(operation)}},
          input.dump()};
}

nlohmann::json parseJsonBody(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return nlohmann::json::object();
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    throw errorf("invalid JSON: {}", e.what());
  }
}

ServiceFault parseJsonError(const HttpResponse& response) {
  nlohmann::json body = nlohmann::json::object();
  try {
    body = parseJsonBody(response.body);
  } catch (const Error&) {
    // Not JSON: the header and the status still tell.
  }
  if (!body.is_object()) body = nlohmann::json::object();
  std::string code = response.header("X-Amzn-ErrorType");
  if (code.empty()) code = stringField(body, {"__type", "code"});
  code = sanitizeCode(code);
  return {.code = code.empty() ? "UnknownError" : code,
          .message = stringField(body, {"message", "Message"}),
          .httpStatus = response.status,
          .requestID = response.header("x-amzn-RequestId")};
}

}  // namespace vorn::aws
