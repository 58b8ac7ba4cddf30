#include "cloud/aws/process_credentials.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "base/error.h"
#include "cloud/aws/shell_command.h"
#include "cloud/aws/timestamps.h"
#include "support/error_of.h"

namespace vorn::aws {
namespace {

const Environment shellEnv{{"PATH", "/usr/bin:/bin"}};

using vorn::testing::errorOf;

TEST(ProcessCredentials, RunsTheCommandThroughTheShell) {
  Credentials credentials = runCredentialProcess(
      Context(),
      "printf '{\"Version\": 1, \"AccessKeyId\": \"%s\", \"SecretAccessKey\": \"s3cret\", "
      "\"SessionToken\": \"tok\", \"Expiration\": \"2030-01-02T03:04:05Z\"}' \"$KEY_ID\"",
      {{"PATH", "/usr/bin:/bin"}, {"KEY_ID", "AKIDFROMENV"}});
  EXPECT_EQ(credentials.accessKeyID, "AKIDFROMENV");
  EXPECT_EQ(credentials.secretAccessKey, "s3cret");
  EXPECT_EQ(credentials.sessionToken, "tok");
  EXPECT_EQ(credentials.expiration, parseISO8601("2030-01-02T03:04:05Z"));
}

TEST(ProcessCredentials, FailuresSayWhyWithoutQuotingSecrets) {
  struct Case {
    std::string command;
    std::string message;
  } cases[] = {
      {"echo 'token expired, log in again' >&2; exit 3",
       "command exited with status 3: token expired, log in again"},
      {"exit 1", "command exited with status 1"},
      {"kill -9 $$", "command exited with status 137"},
      {"echo '{\"Version\": 1, \"AccessKeyId\": \"A\", \"SecretAccessKey\": \"s3cret'",
       "output is not a JSON object"},
      {"echo '{\"Version\": 2, \"AccessKeyId\": \"A\", \"SecretAccessKey\": \"s3cret\"}'",
       "unsupported Version 2 (expected 1)"},
      {"echo '{\"AccessKeyId\": \"A\", \"SecretAccessKey\": \"s3cret\"}'",
       "output lacks Version (expected 1)"},
      {"echo '{\"Version\": 1, \"SecretAccessKey\": \"s3cret\"}'", "output lacks AccessKeyId"},
      {"echo '{\"Version\": 1, \"AccessKeyId\": \"A\", \"SecretAccessKey\": 7}'",
       "SecretAccessKey in the output is not a non-empty string"},
      {"echo '{\"Version\": 1, \"AccessKeyId\": \"A\", \"SecretAccessKey\": \"s3cret\", "
       "\"Expiration\": \"tomorrow\"}'",
       "Expiration in the output is not an RFC 3339 time"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { runCredentialProcess(Context(), c.command, shellEnv); }), c.message)
        << c.command;
  }
}

TEST(ProcessCredentials, OptionalFieldsMayBeAbsentOrNull) {
  Credentials credentials = parseProcessCredentials(
      R"({"Version": 1, "AccessKeyId": "A", "SecretAccessKey": "S", "SessionToken": null})");
  EXPECT_EQ(credentials.sessionToken, "");
  EXPECT_FALSE(credentials.expiration.has_value());
}

TEST(ShellCommand, ChildStartsWithNoBlockedSignals) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  CommandResult result = runShellCommand(Context(), "grep '^SigBlk' /proc/self/status", shellEnv,
                                         std::chrono::minutes(1));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "SigBlk:\t0000000000000000\n");
}

TEST(ShellCommand, StandardInputIsEmpty) {
  CommandResult result = runShellCommand(Context(), "wc -c", shellEnv, std::chrono::minutes(1));
  EXPECT_EQ(result.output, "0\n");
}

TEST(ShellCommand, EndsWithTheContextOrTheTimeout) {
  Context cancelled = Context().withCancel();
  cancelled.cancel();
  try {
    runShellCommand(cancelled, "sleep 30", shellEnv, std::chrono::minutes(1));
    FAIL() << "expected cancellation";
  } catch (const Error& e) {
    EXPECT_TRUE(e.is(ErrorKind::cancelled));
  }

  Context shortLived = Context().withTimeout(std::chrono::milliseconds(100));
  try {
    runShellCommand(shortLived, "sleep 30", shellEnv, std::chrono::minutes(1));
    FAIL() << "expected the deadline";
  } catch (const Error& e) {
    EXPECT_TRUE(e.is(ErrorKind::deadlineExceeded));
  }

  EXPECT_EQ(errorOf([] {
              runShellCommand(Context(), "sleep 30", shellEnv, std::chrono::milliseconds(100));
            }),
            "timed out after 100ms");
}

}  // namespace
}  // namespace vorn::aws
