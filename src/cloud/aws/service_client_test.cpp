#include "cloud/aws/service_client.h"

#include <gtest/gtest.h>

#include "cloud/aws/query.h"
#include "cloud/aws/testdata/scripted_transport.h"

namespace vorn::aws {
namespace {

using namespace std::chrono_literals;
using testing::FakeTime;
using testing::ScriptedTransport;

std::string ec2Error(const std::string& code, const std::string& message) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Response><Errors><Error><Code>" + code +
         "</Code><Message>" + message + "</Message></Error></Errors><RequestID>req-" + code +
         "</RequestID></Response>";
}

struct Fixture {
  explicit Fixture(int maxAttempts = 3) {
    ClientConfig config;
    config.endpoint = "https://ec2.eu-west-1.amazonaws.com/";
    config.region = "eu-west-1";
    config.credentials = [this](const Context&) {
      if (!credentialError.empty()) throw Error(credentialError);
      return Credentials{"AKIDEXAMPLE", "secret", "", {}};
    };
    config.http = transport;
    config.retry.maxAttempts = maxAttempts;
    config.timing = time.timing();
    client = std::make_unique<ServiceClient>(ServiceInfo{"EC2", "ec2"}, config);
  }

  HttpResponse call(const Context& ctx = Context()) {
    return client->send(ctx,
                        {"DescribeVpcs",
                         {"POST", client->url("/"), {}, "Action=DescribeVpcs&Version=2016-11-15"},
                         parseXmlError,
                         {}});
  }

  // The error of a call that must fail.
  Error failure(const Context& ctx = Context()) {
    try {
      call(ctx);
    } catch (const Error& e) {
      return e;
    }
    throw std::logic_error("the call succeeded");
  }

  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  FakeTime time;
  std::string credentialError;
  std::unique_ptr<ServiceClient> client;
};

TEST(ServiceClient, RetriesThrottlingWithJitteredBackoff) {
  Fixture f;
  f.transport->answer(503, ec2Error("RequestLimitExceeded", "Request limit exceeded."));
  f.transport->answer(400, ec2Error("Throttling", "Rate exceeded"));
  f.transport->answer(200, "<DescribeVpcsResponse/>");
  EXPECT_EQ(f.call().body, "<DescribeVpcsResponse/>");
  ASSERT_EQ(f.transport->requests.size(), 3u);
  // random 0.5 × 2^1 s, then 0.5 × 2^2 s.
  EXPECT_EQ(f.time.sleeps, (std::vector<std::chrono::nanoseconds>{1s, 2s}));
  EXPECT_EQ(f.transport->requests[0].url, "https://ec2.eu-west-1.amazonaws.com/");
  // Every attempt is signed afresh.
  EXPECT_NE(headerValue(f.transport->requests[0].headers, "x-amz-date"),
            headerValue(f.transport->requests[2].headers, "x-amz-date"));
}

TEST(ServiceClient, WhatIsAndIsNotRetried) {
  struct Case {
    int status;
    std::string code;
    bool retried;
  };
  for (const Case& c : std::vector<Case>{{500, "InternalError", true},
                                         {502, "UnknownError", true},
                                         {504, "UnknownError", true},
                                         {400, "RequestTimeout", true},
                                         {400, "EC2ThrottledException", true},
                                         {400, "RequestExpired", true},
                                         {400, "AuthFailure", false},
                                         {400, "DependencyViolation", false},
                                         {429, "UnknownError", false},
                                         {403, "UnauthorizedOperation", false}}) {
    Fixture f;
    f.transport->answer(c.status, ec2Error(c.code, "m"));
    if (c.retried) f.transport->answer(200, "<ok/>");
    if (c.retried) {
      EXPECT_NO_THROW(f.call()) << c.code;
    } else {
      EXPECT_EQ(f.failure().serviceFault()->code, c.code);
    }
    EXPECT_EQ(f.transport->requests.size(), c.retried ? 2u : 1u) << c.code;
  }
}

TEST(ServiceClient, ServiceErrorsReadAsTheGoSdkWritesThem) {
  Fixture f;
  f.transport->answer(
      401, ec2Error("AuthFailure", "AWS was not able to validate the provided access credentials"));
  Error e = f.failure();
  EXPECT_EQ(e.message(),
            "operation error EC2: DescribeVpcs, https response error StatusCode: 401, RequestID: "
            "req-AuthFailure, api error AuthFailure: AWS was not able to validate the provided "
            "access credentials");
  ASSERT_TRUE(e.is(ErrorKind::service));
  const ServiceFault* fault = e.serviceFault();
  EXPECT_EQ(fault->code, "AuthFailure");
  EXPECT_EQ(fault->message, "AWS was not able to validate the provided access credentials");
  EXPECT_EQ(fault->httpStatus, 401);
  EXPECT_EQ(fault->requestID, "req-AuthFailure");
  EXPECT_EQ(f.transport->requests.size(), 1u);

  Fixture unknown;
  unknown.transport->answer(403, "<html>Forbidden</html>", {{"x-amzn-RequestId", "hdr-1"}});
  EXPECT_EQ(unknown.failure().message(),
            "operation error EC2: DescribeVpcs, https response error StatusCode: 403, RequestID: "
            "hdr-1, api error UnknownError: UnknownError");
}

TEST(ServiceClient, WhatTheServiceSaysIsEscapedAndBounded) {
  Fixture f;
  std::string forged = "bad\nerror: forged line \x1b]0;title\x07";
  f.transport->answer(400, ec2Error("Odd\x1b[2J", forged + std::string(100000, 'x')),
                      {{"x-amzn-RequestId", "id\x1b[1A"}});
  Error e = f.failure();
  EXPECT_EQ(e.message().find('\x1b'), std::string::npos);
  EXPECT_EQ(e.message().find('\n'), std::string::npos);
  EXPECT_LT(e.message().size(), 4500u);
  EXPECT_EQ(e.serviceFault()->code, "Odd\\x1b[2J");
  EXPECT_EQ(e.serviceFault()->message.rfind("bad\\nerror: forged line \\x1b]0;title\\x07x", 0), 0u);
  EXPECT_TRUE(e.serviceFault()->message.ends_with("x..."));
}

TEST(ServiceClient, RedirectsAreNotFollowedButNamed) {
  Fixture f;
  f.transport->answer(301, "", {{"Location", "https://ec2.us-east-1.amazonaws.com/\x1b[2J"}});
  Error e = f.failure();
  EXPECT_EQ(e.message(),
            "operation error EC2: DescribeVpcs, https response error StatusCode: 301, RequestID: "
            ", the endpoint answered with a redirect to https://ec2.us-east-1.amazonaws.com/"
            "\\x1b[2J (check the region and endpoint URL)");
  EXPECT_EQ(e.serviceFault(), nullptr);
  EXPECT_EQ(f.transport->requests.size(), 1u);

  Fixture nowhere;
  nowhere.transport->answer(302, "");
  EXPECT_TRUE(nowhere.failure().message().ends_with(
      "the endpoint answered with a redirect that names no location"));
}

TEST(ServiceClient, GivesUpAfterMaxAttempts) {
  Fixture f;
  for (int i = 0; i < 3; ++i) f.transport->answer(503, ec2Error("Unavailable", "busy"));
  Error e = f.failure();
  EXPECT_EQ(e.message(),
            "operation error EC2: DescribeVpcs, exceeded maximum number of attempts, 3, https "
            "response error StatusCode: 503, RequestID: req-Unavailable, api error Unavailable: "
            "busy");
  EXPECT_EQ(e.serviceFault()->code, "Unavailable");
  EXPECT_EQ(f.transport->requests.size(), 3u);
  EXPECT_EQ(f.time.sleeps.size(), 2u);
}

TEST(ServiceClient, TransportFailures) {
  Fixture f;
  f.transport->breakDown("Post \"https://ec2.eu-west-1.amazonaws.com/\": Connection refused", true);
  f.transport->breakDown("Post \"https://ec2.eu-west-1.amazonaws.com/\": timed out", true, true);
  f.transport->answer(200, "<ok/>");
  EXPECT_NO_THROW(f.call());
  EXPECT_EQ(f.transport->requests.size(), 3u);

  Fixture dns;
  dns.transport->breakDown("Post \"https://ec2.nowhere.amazonaws.com/\": Could not resolve host",
                           false);
  EXPECT_EQ(dns.failure().message(),
            "operation error EC2: DescribeVpcs, https response error StatusCode: 0, RequestID: , "
            "request send failed, Post \"https://ec2.nowhere.amazonaws.com/\": Could not resolve "
            "host");
  EXPECT_EQ(dns.transport->requests.size(), 1u);
}

TEST(ServiceClient, RetryQuotaStopsARetryStorm) {
  Fixture f(1000);
  // 500 tokens at 5 a retry: 100 retries, then the quota says no.
  for (int i = 0; i < 101; ++i) f.transport->answer(500, ec2Error("InternalError", "oops"));
  Error e = f.failure();
  EXPECT_EQ(f.transport->requests.size(), 101u);
  EXPECT_TRUE(e.message().starts_with(
      "operation error EC2: DescribeVpcs, failed to get rate limit token, retry quota exceeded, 0 "
      "available, 5 requested, https response error StatusCode: 500"))
      << e.message();

  // With the bucket empty a failure is final; five first-try successes
  // earn back the five tokens one retry costs.
  f.transport->answer(500, ec2Error("InternalError", "oops"));
  EXPECT_THROW(f.call(), Error);
  EXPECT_EQ(f.transport->requests.size(), 102u);
  for (int i = 0; i < 5; ++i) {
    f.transport->answer(200, "<ok/>");
    f.call();
  }
  f.transport->answer(500, ec2Error("InternalError", "oops"));
  f.transport->answer(200, "<ok/>");
  EXPECT_NO_THROW(f.call());
  EXPECT_EQ(f.transport->requests.size(), 109u);
}

TEST(ServiceClient, TimeoutsCostMoreQuota) {
  Fixture f(1000);
  // 500 tokens at 10 a timed-out retry: 50 retries.
  for (int i = 0; i < 51; ++i) f.transport->breakDown("Post \"x\": timed out", true, true);
  Error e = f.failure();
  EXPECT_EQ(f.transport->requests.size(), 51u);
  EXPECT_NE(e.message().find("0 available, 10 requested"), std::string::npos) << e.message();
}

TEST(ServiceClient, CorrectsForTheServiceClock) {
  Fixture f;
  // The service's clock runs ten minutes ahead, and it says so.
  auto ahead = f.time.wall + 10min;
  f.transport->reply([&](const HttpRequest&) {
    return HttpResponse{401,
                        {{"Date", "Sun, 01 Mar 2026 09:10:00 GMT"}},
                        ec2Error("AuthFailure", "Signature expired")};
  });
  f.transport->answer(200, "<ok/>");
  EXPECT_NO_THROW(f.call());
  ASSERT_EQ(f.transport->requests.size(), 2u);
  EXPECT_EQ(headerValue(f.transport->requests[0].headers, "x-amz-date"), "20260301T090000Z");
  // The retry signs with the service's time (plus the back-off slept).
  EXPECT_EQ(headerValue(f.transport->requests[1].headers, "x-amz-date"), formatAmzDate(ahead + 1s));
}

TEST(ServiceClient, CancellationDuringBackOff) {
  Fixture f;
  Context ctx = Context().withCancel();
  f.transport->reply([&](const HttpRequest&) {
    ctx.cancel();
    return HttpResponse{503, {}, ec2Error("Unavailable", "busy")};
  });
  Error e = f.failure(ctx);
  EXPECT_TRUE(e.is(ErrorKind::cancelled));
  EXPECT_EQ(e.message(), "operation error EC2: DescribeVpcs, request canceled, context canceled");
  EXPECT_EQ(f.transport->requests.size(), 1u);
}

TEST(ServiceClient, CancellationDuringTheExchange) {
  Fixture f;
  f.transport->reply([](const HttpRequest&) -> HttpResponse { throw Error::deadlineExceeded(); });
  Error e = f.failure();
  EXPECT_TRUE(e.is(ErrorKind::deadlineExceeded));
  EXPECT_EQ(e.message(),
            "operation error EC2: DescribeVpcs, https response error StatusCode: 0, RequestID: , "
            "canceled, context deadline exceeded");
}

TEST(ServiceClient, CredentialFailuresAndUnsignedCalls) {
  Fixture f;
  f.credentialError = "profile \"x\": no credentials";
  EXPECT_EQ(f.failure().message(),
            "operation error EC2: DescribeVpcs, get identity: get credentials: profile \"x\": no "
            "credentials");
  EXPECT_TRUE(f.transport->requests.empty());

  ClientConfig config;
  config.endpoint = "http://127.0.0.1:9";
  auto transport = std::make_shared<ScriptedTransport>();
  transport->answer(200, "{}");
  config.http = transport;
  ServiceClient anonymous({"SSO", "awsssoportal"}, config);
  anonymous.send(Context(), {"Op", {"GET", anonymous.url("/x"), {}, ""}, parseXmlError, {}});
  EXPECT_EQ(transport->requests[0].url, "http://127.0.0.1:9/x");
  EXPECT_EQ(headerValue(transport->requests[0].headers, "authorization"), "");
}

}  // namespace
}  // namespace vorn::aws
