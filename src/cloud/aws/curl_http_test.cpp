/*
 * Runs the libcurl client against a small Python server on the loopback address, started as a
 * child process by each test that needs one. The tests cover what goes over the wire, how a
 * context ends a hung exchange, which failures are retryable and how certificates are checked. The
 * server's standard output carries its port and, for a hung request, the signal that the request
 * has arrived.
 */
#include "cloud/aws/curl_http.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/run_tool.h"

namespace vorn::aws {
namespace {

const std::string serverScript = VORN_SOURCE_DIR "/src/cloud/aws/testdata/http_server.py";

// The loopback server, started per test; `base` is its address.
struct LoopbackServer {
  explicit LoopbackServer(std::vector<std::string> extra = {}) : process(command(extra)) {
    // Blocks until the server prints its port, so no test connects too early. An empty line is
    // taken as a failed start.
    std::string port = process.readLine();
    if (port.empty()) throw std::runtime_error("test server did not start");
    // Extra arguments are passed only to supply a certificate and key, so their presence selects
    // https.
    base = std::string(extra.empty() ? "http" : "https") + "://127.0.0.1:" + port;
  }
  static std::vector<std::string> command(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"python3", serverScript};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  vorn::testing::ChildProcess process;
  std::string base;
};

// Thirty seconds is far beyond the 300 ms deadline used below, so the context and not the client's
// own timeout must end that exchange. Starting from plain defaults also keeps an AWS_CA_BUNDLE in
// the environment out of these tests.
CurlOptions patientOptions() {
  CurlOptions options;
  options.requestTimeout = std::chrono::seconds(30);
  return options;
}

TEST(CurlHttp, ExchangesRequestAndAnswer) {
  LoopbackServer server;
  CurlHttpClient http(patientOptions());
  HttpRequest request{"POST",
                      server.base + "/echo?a=1",
                      {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"X-Amz-Target", "Svc.Op"},
                       {"X-Empty", ""}},
                      "Action=Go&Name=a%2Bb"};
  HttpResponse response = http.send(Context(), request);
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.header("x-echo-server"), "yes");
  auto echo = nlohmann::json::parse(response.body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["path"], "/echo?a=1");
  EXPECT_EQ(echo["body"], "Action=Go&Name=a%2Bb");
  Headers sent = echo["headers"].get<Headers>();
  EXPECT_EQ(headerValue(sent, "x-amz-target"), "Svc.Op");
  EXPECT_EQ(headerValue(sent, "content-type"), "application/x-www-form-urlencoded");
  // Shows that libcurl's own Expect header was suppressed.
  EXPECT_EQ(headerValue(sent, "expect"), "");
  // Searches by name and value together, since an empty value alone would not prove that the field
  // was sent.
  bool emptySent = false;
  for (const auto& [name, value] : sent) emptySent |= name == "X-Empty" && value.empty();
  EXPECT_TRUE(emptySent);

  // Error statuses are answers, not failures; the connection is reused.
  for (int status : {400, 503}) {
    HttpResponse failed =
        http.send(Context(), {"GET", server.base + "/status/" + std::to_string(status), {}, ""});
    EXPECT_EQ(failed.status, status);
    EXPECT_EQ(failed.body, "status " + std::to_string(status));
  }
}

TEST(CurlHttp, DeadlineEndsAHungExchange) {
  LoopbackServer server;
  CurlHttpClient http(patientOptions());
  Context ctx = Context().withTimeout(std::chrono::milliseconds(300));
  try {
    http.send(ctx, {"POST", server.base + "/hang", {}, "x"});
    FAIL() << "a hung exchange returned";
  } catch (const Error& e) {
    EXPECT_TRUE(e.is(ErrorKind::deadlineExceeded)) << e.what();
  }
}

TEST(CurlHttp, CancelEndsAHungExchange) {
  LoopbackServer server;
  CurlHttpClient http(patientOptions());
  Context ctx = Context().withCancel();
  // Waits for the server to report the request before cancelling, so the cancel hits an exchange
  // in progress and not the check at the start of send.
  std::thread canceller([&] {
    EXPECT_EQ(server.process.readLine(), "hang");
    ctx.cancel();
  });
  try {
    http.send(ctx, {"GET", server.base + "/hang", {}, ""});
    // ADD_FAILURE rather than FAIL, which would return before the join; destroying a joinable
    // thread terminates the program.
    ADD_FAILURE() << "a hung exchange returned";
  } catch (const Error& e) {
    EXPECT_TRUE(e.is(ErrorKind::cancelled)) << e.what();
  }
  canceller.join();
}

TEST(CurlHttp, RefusedConnectionIsRetryable) {
  CurlHttpClient http(patientOptions());
  try {
    http.send(Context(), {"POST", "http://127.0.0.1:1/", {}, ""});
    FAIL() << "no server listens on port 1";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.retryable());
    EXPECT_FALSE(e.timedOut());
    EXPECT_TRUE(std::string(e.what()).starts_with("Post \"http://127.0.0.1:1/\": ")) << e.what();
  }
}

TEST(CurlHttp, VerifiesCertificatesAndHonoursTheBundle) {
  // The process id in the name keeps test processes that run at the same time apart.
  auto dir = std::filesystem::temp_directory_path() / ("vorn-tls-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  auto made = vorn::testing::runTool(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
      "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  LoopbackServer server({"--cert", cert, "--key", key});

  CurlHttpClient untrusting(patientOptions());
  try {
    untrusting.send(Context(), {"GET", server.base + "/echo", {}, ""});
    ADD_FAILURE() << "a self-signed certificate was accepted";
  } catch (const TransportError& e) {
    // The server would present the same certificate again, so a retry cannot help.
    EXPECT_FALSE(e.retryable()) << e.what();
  }

  setenv("AWS_CA_BUNDLE", cert.c_str(), 1);
  CurlOptions options = CurlOptions::fromEnvironment();
  // Removed right after it is read, so that later clients in this process do not pick it up.
  unsetenv("AWS_CA_BUNDLE");
  EXPECT_EQ(options.caBundle, cert);
  CurlHttpClient trusting(options);
  EXPECT_EQ(trusting.send(Context(), {"GET", server.base + "/echo", {}, ""}).status, 200);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorn::aws
