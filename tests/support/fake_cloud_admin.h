// The fake cloud driven through its admin API (tests/fakecloud/README.md)
// with plain libcurl, so that the client under test and the test's own
// plumbing share no code.
#pragma once

#include <curl/curl.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_cloud.h"

namespace vorn::testing {

// Drives the fake server over HTTP: a test seeds resources or faults, runs the client under test
// against url(), then reads back state or recorded calls. The helpers all go through admin(),
// which makes one blocking request on a new curl handle and returns the parsed JSON reply, or
// throws. The server is a member, so it starts and stops with this object, and what a test seeds
// lasts across calls.
class FakeCloud {
 public:
  const std::string& url() const { return server_.url(); }

  nlohmann::json admin(const std::string& method, const std::string& path,
                       const nlohmann::json& body = nullptr) const {
    CURL* curl = curl_easy_init();
    std::string address = url() + "/__admin/" + path;
    std::string payload = body.is_null() ? "" : body.dump();
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Curl does not copy POST data, so payload must outlive curl_easy_perform. A null body is sent
    // as an empty string, not as "null".
    if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning less than n would abort the transfer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* out) {
          static_cast<std::string*>(out)->append(data, n);
          return n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Curl reports CURLE_OK even for an HTTP 404 or 500, so the status is checked too; it stays 0
    // if no response came.
    if (rc != CURLE_OK || status != 200) {
      throw std::runtime_error(method + " " + path + " failed: " + std::to_string(status) + " " +
                               answer);
    }
    return nlohmann::json::parse(answer);
  }

  // A new resource of `kind` ("instance", "security_group", ...) with `fields`.
  nlohmann::json seed(const std::string& kind, nlohmann::json fields = nlohmann::json::object()) {
    fields["kind"] = kind;
    return admin("POST", "seed", fields);
  }
  nlohmann::json fault(const std::string& operation, nlohmann::json spec) {
    spec["operation"] = operation;
    return admin("POST", "faults", spec);
  }
  // An unknown name yields null instead of throwing, because operator[] on the non-const reply
  // inserts the missing key.
  nlohmann::json region(const std::string& name = "ap-northeast-2") const {
    return admin("GET", "state")["regions"][name];
  }
  nlohmann::json calls(const std::string& operation) const {
    return admin("GET", "calls?operation=" + operation);
  }
  void reset() { admin("POST", "reset", nlohmann::json::object()); }

 private:
  FakeCloudServer server_;
};

}  // namespace vorn::testing
