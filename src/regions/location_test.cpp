#include "regions/location.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <future>

#include "regions/geo_answers.h"
#include "support/child_process.h"
#include "support/error_of.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// geo_server.py on loopback: one path per kind of answer.
struct GeoServer {
  GeoServer()
      : process({"python3", VORN_SOURCE_DIR "/src/regions/testdata/geo_server.py"}),
        base("http://127.0.0.1:" + process.readLine()),
        refused("http://127.0.0.1:" + std::to_string(closedPort())) {}

  // The three providers in their order and shapes, each asked for `answers[i]`.
  std::vector<geoProvider> providers(const std::array<std::string, 3>& answers) const {
    return {{"ipapi.co", url(answers[0]) + "/json/", parseIpapiCo},
            {"ipinfo.io", url(answers[1]) + "/json", parseIpinfo},
            {"ip-api.com", url(answers[2]) + "/json/", parseIpApi}};
  }
  // An answer name, or "refused" for a port where nothing listens.
  std::string url(const std::string& answer) const {
    return answer == "refused" ? refused : base + "/" + answer;
  }
  // The next request the server saw.
  nlohmann::json request() { return nlohmann::json::parse(process.readLine()); }

  static int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
  }

  testing::ChildProcess process;
  std::string base;
  std::string refused;
};

std::string detectError(const std::vector<geoProvider>& providers,
                        std::chrono::milliseconds timeout = geoRequestTimeout) {
  return testing::errorOf([&] { DetectLocation(Context(), providers, timeout); });
}

TEST(DetectLocation, TakesTheFirstUsableAnswer) {
  GeoServer server;
  struct Case {
    std::array<std::string, 3> answers;
    std::string country, city;
  } cases[] = {
      {{"ipapi", "ipinfo", "ipapicom"}, "KR", "Seoul"},
      {{"ipapi-ratelimited", "ipinfo", "ipapicom"}, "JP", "Tokyo"},
      {{"refused", "ipinfo-ratelimited", "ipapicom"}, "DE", "Berlin"},
      {{"ipapi-503", "ipinfo", "ipapicom"}, "KR", "Seoul"},     // the status is not looked at
      {{"cut-at-limit", "ipinfo", "ipapicom"}, "KR", "Seoul"},  // junk past 64 KiB unread
  };
  for (const Case& c : cases) {
    Location location = DetectLocation(Context(), server.providers(c.answers));
    EXPECT_EQ(location.Country, c.country) << c.answers[0];
    EXPECT_EQ(location.City, c.city) << c.answers[0];
  }
}

TEST(DetectLocation, SendsAPlainGetNamedVorn) {
  GeoServer server;
  DetectLocation(Context(), server.providers({"ipapi-ratelimited", "ipinfo", "ipapicom"}));
  for (const char* path : {"/ipapi-ratelimited/json/", "/ipinfo/json"}) {
    nlohmann::json request = server.request();
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["path"], path);
    for (const auto& header : request["headers"]) {
      std::string name = header[0];
      if (name == "User-Agent") {
        EXPECT_EQ(header[1], "vorn");
      }
      EXPECT_TRUE(name == "Host" || name == "User-Agent" || name == "Accept") << name;
    }
  }
}

TEST(DetectLocation, ReportsOnlyTheLastProvidersFailure) {
  GeoServer server;
  EXPECT_EQ(detectError(
                server.providers({"ipapi-ratelimited", "ipinfo-ratelimited", "ipapicom-reserved"})),
            "ip-api.com: incomplete answer");
  EXPECT_EQ(detectError(server.providers({"ipapi-equator-meridian", "refused", "portal"})),
            "ip-api.com: invalid character '<' looking for beginning of value");
  std::string refused = detectError(server.providers({"portal", "ipinfo-ratelimited", "refused"}));
  EXPECT_TRUE(refused.starts_with("ip-api.com: Get \"http://127.0.0.1:")) << refused;
  EXPECT_EQ(detectError({}), "no geolocation provider available");
}

TEST(DetectLocation, NamesEachKindOfFailureWithItsProvider) {
  GeoServer server;
  // One provider asked for `answer` in the shape of provider `slot`.
  auto failureOf = [&](int slot, const std::string& answer) {
    std::array<std::string, 3> answers;
    answers[slot] = answer;
    return detectError({server.providers(answers)[slot]}, 500ms);
  };
  struct Case {
    int slot;
    std::string answer, error;
  } cases[] = {
      {0, "ipapi-ratelimited", "ipapi.co: incomplete answer"},
      {0, "ipapi-equator-meridian", "ipapi.co: incomplete answer"},
      {0, "ipapi-latitude-text",
       "ipapi.co: json: cannot unmarshal string into field latitude of type float64"},
      {0, "big", "ipapi.co: unexpected end of JSON input"},  // cut at 64 KiB
      {1, "ipinfo-ratelimited", "ipinfo.io: unexpected loc \"\""},
      {2, "portal", "ip-api.com: invalid character '<' looking for beginning of value"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.slot, c.answer), c.error);

  std::string timedOut = failureOf(0, "hang");
  EXPECT_TRUE(timedOut.starts_with("ipapi.co: Get \"" + server.base + "/hang/json/\": "))
      << timedOut;
  EXPECT_NE(timedOut.find("timed out"), std::string::npos) << timedOut;
  std::string url = server.url("refused") + "/json";
  std::string refused = failureOf(1, "refused");
  EXPECT_TRUE(refused.starts_with("ipinfo.io: Get \"" + url + "\": ")) << refused;
  EXPECT_NE(refused.find("onnect"), std::string::npos) << refused;
}

TEST(DetectLocation, BoundsEachRequestByFiveSeconds) {
  GeoServer server;
  auto start = Clock::now();
  std::string error = detectError({server.providers({"hang", "", ""})[0]});
  auto elapsed = Clock::now() - start;
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
  EXPECT_GE(elapsed, 4900ms);
  EXPECT_LT(elapsed, 6500ms);
}

TEST(DetectLocation, CancellingEndsEveryRequestAtOnce) {
  GeoServer server;
  Context ctx = Context().withCancel();
  auto detection = std::async(std::launch::async, [&] {
    return testing::errorOf([&] {
      DetectLocation(ctx, server.providers({"hang", "hang", "hang"}));
    });
  });
  server.request();
  ASSERT_EQ(server.process.readLine(), "hang");
  auto start = Clock::now();
  ctx.cancel();
  ASSERT_EQ(detection.wait_for(1s), std::future_status::ready);
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_EQ(detection.get(),
            "ip-api.com: Get \"" + server.base + "/hang/json/\": context canceled");
  try {
    DetectLocation(ctx, server.providers({"ipapi", "ipinfo", "ipapicom"}));
    FAIL() << "a cancelled context detected a location";
  } catch (const Error& e) {
    EXPECT_TRUE(e.is(ErrorKind::cancelled));
  }
}

TEST(ReadAllLimited, StopsAtSixtyFourKiB) {
  GeoServer server;
  HttpGetClient client({.timeout = 10s, .userAgent = "vorn"});
  HttpAnswer big = client.get(Context(), server.base + "/huge/json/");
  EXPECT_EQ(big.status(), 200);
  std::string body = readAllLimited(big);
  EXPECT_EQ(body.size(), 65536u);
  EXPECT_TRUE(body.starts_with("{\"text\": \"yyy"));
  HttpAnswer small = client.get(Context(), server.base + "/ipapi-ratelimited/json/");
  EXPECT_EQ(small.status(), 429);
  EXPECT_EQ(readAllLimited(small).substr(0, 30), R"({"error": true, "reason": "Rat)");
}

TEST(GeoProviders, UseTheBuiltInServicesUnlessReplaced) {
  unsetenv("VORN_GEO_URLS");
  std::vector<geoProvider> builtIn = geoProviders();
  ASSERT_EQ(builtIn.size(), 3u);
  EXPECT_EQ(builtIn[0].url, "https://ipapi.co/json/");
  EXPECT_EQ(builtIn[1].url, "https://ipinfo.io/json");
  EXPECT_EQ(builtIn[2].url, "http://ip-api.com/json/");
  EXPECT_EQ(builtIn[2].name, "ip-api.com");

  setenv("VORN_GEO_URLS", "http://a/json/, http://b/json ,http://c/x", 1);
  std::vector<geoProvider> mirrored = geoProviders();
  EXPECT_EQ(mirrored[0].url, "http://a/json/");
  EXPECT_EQ(mirrored[1].url, "http://b/json");
  EXPECT_EQ(mirrored[2].url, "http://c/x");
  EXPECT_EQ(mirrored[1].name, "ipinfo.io");
  for (const char* bad : {"http://a/json/,http://b/json", "http://a,,http://c", "a,b,c,d"}) {
    setenv("VORN_GEO_URLS", bad, 1);
    EXPECT_EQ(testing::errorOf(geoProviders), "VORN_GEO_URLS must hold 3 URLs separated by commas")
        << bad;
  }
  unsetenv("VORN_GEO_URLS");
}

}  // namespace
}  // namespace vorn
