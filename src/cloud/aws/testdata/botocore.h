// Runs the botocore reference scripts beside this file from C++ tests.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "cloud/aws/http.h"
#include "cloud/aws/sigv4.h"
#include "support/run_tool.h"

namespace vorn::aws::testing {

// Runs testdata/<script> with `input` as JSON on stdin; returns its JSON output.
inline nlohmann::json runBotocore(const std::string& script, const nlohmann::json& input) {
  auto result = vorn::testing::runTool(
      "python3 " VORN_SOURCE_DIR "/src/cloud/aws/testdata/" + script, input.dump());
  if (result.status != 0) throw std::runtime_error(script + " failed: " + result.output);
  return nlohmann::json::parse(result.output);
}

// Botocore's Authorization header for `sent` (a request our client signed),
// at the time it carries in X-Amz-Date. Only the headers the client chose
// are given to botocore; it adds X-Amz-Date and the token itself.
inline std::string botocoreAuthorization(const HttpRequest& sent, const std::string& region,
                                         const std::string& service, const Credentials& creds) {
  Headers given;
  for (const auto& [name, value] : sent.headers) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "authorization" && lower != "x-amz-date" && lower != "x-amz-security-token") {
      given.emplace_back(name, value);
    }
  }
  nlohmann::json input = nlohmann::json::array();
  input.push_back({{"method", sent.method},
                   {"url", sent.url},
                   {"headers", given},
                   {"body", sent.body},
                   {"region", region},
                   {"service", service},
                   {"access_key", creds.accessKeyID},
                   {"secret_key", creds.secretAccessKey},
                   {"token", creds.sessionToken},
                   {"amz_date", headerValue(sent.headers, "x-amz-date")}});
  return runBotocore("botocore_sign.py", input)[0]["authorization"];
}

}  // namespace vorn::aws::testing
