// tests/fakecloud's server for C++ tests: started on a free loopback port,
// stopped when the value dies.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vorn::testing {

class FakeCloudServer {
 public:
  // The fake's default key pair.
  static constexpr const char* accessKeyID = "AKIAFAKECLOUD0000001";
  static constexpr const char* secretAccessKey = "fakecloud/secret/key/for/tests/only/000000";

  // `extraArgs` go to server.py, e.g. {"--config", "settings.json"}.
  explicit FakeCloudServer(const std::vector<std::string>& extraArgs = {})
      : process_(command(extraArgs)) {
    std::string line = process_.readLine();
    auto at = line.find("http://");
    if (at == std::string::npos) throw std::runtime_error("fakecloud did not start: " + line);
    url_ = line.substr(at);
  }

  // "http://127.0.0.1:PORT", for AWS_ENDPOINT_URL or a client's endpoint.
  const std::string& url() const { return url_; }

 private:
  static std::vector<std::string> command(const std::vector<std::string>& extraArgs) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     VORN_SOURCE_DIR "/tests/fakecloud/server.py", "--port", "0",
                                     "--exit-with-parent"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    return argv;
  }

  ChildProcess process_;
  std::string url_;
};

}  // namespace vorn::testing
