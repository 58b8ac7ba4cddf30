#include "base/http_get.h"

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/error_of.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

// Answers GET /<n> with n bytes cycling through the alphabet, status 201.
constexpr const char* bytesServer = R"(
import http.server, string, sys
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def do_GET(self):
        n = int(self.path[1:])
        body = (string.ascii_lowercase * (n // 26 + 1))[:n].encode()
        self.send_response(201)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        try: self.wfile.write(body)
        except OSError: pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
s.daemon_threads = True
print(s.server_address[1], flush=True)
s.serve_forever()
)";

std::string expectedBody(std::size_t n) {
  std::string body;
  for (std::size_t i = 0; i < n; ++i) body += static_cast<char>('a' + i % 26);
  return body;
}

TEST(HttpGet, ReadsABodyFarLargerThanItHoldsAtOnce) {
  testing::ChildProcess server({"python3", "-c", bytesServer});
  std::string base = "http://127.0.0.1:" + server.readLine();
  HttpGetClient client({.timeout = 20s, .userAgent = "vorn-test"});
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3} << 20}) {
    HttpAnswer answer = client.get(Context(), base + "/" + std::to_string(size));
    EXPECT_EQ(answer.status(), 201);
    std::string body;
    char chunk[1000];
    while (std::size_t n = answer.read(chunk, sizeof chunk)) body.append(chunk, n);
    EXPECT_EQ(body.size(), size);
    EXPECT_TRUE(body == expectedBody(size)) << "body of " << size << " bytes differs";
    EXPECT_EQ(answer.read(chunk, sizeof chunk), 0u);
  }
}

TEST(HttpGet, WordsFailuresAsGoDoesWithoutPasswords) {
  HttpGetClient client({.timeout = 2s, .userAgent = "vorn-test"});
  std::string refused =
      testing::errorOf([&] { client.get(Context(), "http://me:hunter2@127.0.0.1:1/x"); });
  EXPECT_TRUE(refused.starts_with("Get \"http://me:***@127.0.0.1:1/x\": ")) << refused;
  EXPECT_EQ(refused.find("hunter2"), std::string::npos);
  std::string scheme = testing::errorOf([&] { client.get(Context(), "file:///etc/passwd"); });
  EXPECT_TRUE(scheme.starts_with("Get \"file:///etc/passwd\": ")) << scheme;
  Context cancelled = Context().withCancel();
  cancelled.cancel();
  try {
    client.get(cancelled, "http://127.0.0.1:1/");
    FAIL() << "a cancelled context sent a request";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Get \"http://127.0.0.1:1/\": context canceled");
    EXPECT_TRUE(e.is(ErrorKind::cancelled));
  }
}

}  // namespace
}  // namespace vorn
