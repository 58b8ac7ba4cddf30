#include "cloud/aws/process_credentials.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "base/error.h"
#include "cloud/aws/shell_command.h"
#include "cloud/aws/timestamps.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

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
      {"printf 'line one\\n\\033]0;title\\007line two\\n' >&2; exit 2",
       "command exited with status 2: line one\\n\\x1b]0;title\\x07line two"},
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

TEST(ProcessCredentials, ExpirationBeyondTheClockNeverComes) {
  Credentials credentials = parseProcessCredentials(
      R"({"Version": 1, "AccessKeyId": "A", "SecretAccessKey": "S",
          "Expiration": "9999-12-31T23:59:59Z"})");
  EXPECT_EQ(credentials.expiration, WallTime::max());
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

pid_t pidIn(const std::string& pidFile) {
  pid_t pid = 0;
  std::ifstream(pidFile) >> pid;
  return pid;
}

// Whether the process that `pidFile` names runs (a zombie does not).
bool runs(const std::string& pidFile) {
  std::ifstream stat("/proc/" + std::to_string(pidIn(pidFile)) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto state = text.rfind(") ");
  return state != std::string::npos && text[state + 2] != 'Z';
}

// Whether it still runs a few seconds on: SIGKILL is sent, not awaited.
bool stillRuns(const std::string& pidFile) {
  for (int i = 0; i < 100 && runs(pidFile); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return runs(pidFile);
}

TEST(ShellCommand, EndsEverythingTheCommandStartedWhenItIsStopped) {
  vorn::testing::TempDir dir;
  std::string pidFile = dir / "pid";
  // The background child ignores SIGTERM, so only the SIGKILL after it ends it.
  std::string command = "trap '' TERM; sleep 30 & echo $! > " + pidFile + "; wait";
  Context cancelled = Context().withTimeout(std::chrono::milliseconds(300));
  EXPECT_THROW(runShellCommand(cancelled, command, shellEnv, std::chrono::minutes(1)), Error);
  EXPECT_FALSE(stillRuns(pidFile));
  EXPECT_EQ(errorOf([&] {
              runShellCommand(Context(), command, shellEnv, std::chrono::milliseconds(300));
            }),
            "timed out after 300ms");
  EXPECT_FALSE(stillRuns(pidFile));
}

TEST(ShellCommand, ReturnsSoonAfterTheShellExits) {
  vorn::testing::TempDir dir;
  std::string pidFile = dir / "pid";
  // A child that holds the output open does not hold up what was printed.
  auto started = std::chrono::steady_clock::now();
  CommandResult result =
      runShellCommand(Context(), "echo '{}'; sleep 30 & echo $! > " + pidFile + "; exit 0",
                      shellEnv, std::chrono::minutes(1));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "{}\n");
  EXPECT_TRUE(runs(pidFile));
  ::kill(pidIn(pidFile), SIGKILL);

  // A shell that closed its output and runs on still meets the time-out.
  EXPECT_EQ(errorOf([] {
              runShellCommand(Context(), "exec >&- 2>&-; sleep 30", shellEnv,
                              std::chrono::milliseconds(300));
            }),
            "timed out after 300ms");
}

}  // namespace
}  // namespace vorn::aws
