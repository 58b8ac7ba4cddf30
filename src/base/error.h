// The one error type of the program: a message, an optional cause, and a
// kind that callers can test anywhere along the cause chain.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vorn {

enum class ErrorKind {
  plain,
  cancelled,
  deadlineExceeded,
  service,
  credentialsUnavailable,
  noCredentials,
  brokenPipe,
  usage,
};

// What a cloud service said when it refused a request.
struct ServiceFault {
  std::string code{};
  std::string message{};
  int httpStatus = 0;
  std::string requestID{};
  // Where the request went: the service's IAM prefix ("ec2"), the operation
  // ("RunInstances") and the region signed for.
  std::string service{};
  std::string operation{};
  std::string region{};
  // How far the service's clock (its Date header) was ahead of ours.
  std::chrono::seconds clockSkew{};
};

class Error : public std::exception {
 public:
  explicit Error(std::string message);
  // Wraps `cause`: the message is `prefix` followed by the cause's message.
  Error(std::string prefix, const Error& cause);
  // Wraps `cause` with text on both sides, as Go's "prefix%wsuffix" does.
  Error(std::string prefix, const Error& cause, std::string_view suffix);

  static Error cancelled();
  static Error deadlineExceeded();
  // `message` is the full text shown to the user; `fault` stays testable.
  static Error service(std::string message, ServiceFault fault);
  // Wraps a failure to obtain credentials, which callers must not mistake for
  // a refusal of the request the credentials were for.
  static Error credentialsUnavailable(std::string prefix, const Error& cause);
  // No source of credentials is configured anywhere: nothing failed, there
  // is just nothing to use.
  static Error noCredentials(std::string message);
  // A write to a pipe or socket whose reader has gone (EPIPE).
  static Error brokenPipe(std::string message);
  // A command line the program refuses as it stands: exits with the usage
  // status, 2, rather than 1.
  static Error usage(std::string message);
  // `cause` unchanged, with a notice: a line the operator must read however
  // the error ends up shown, even as an interrupt, which shows no message.
  static Error withNotice(const Error& cause, std::string notice);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  ErrorKind ownKind() const { return kind_; }

  // True when this error or any error it wraps has `kind`.
  bool is(ErrorKind kind) const;
  // The first service fault along the cause chain, or null.
  const ServiceFault* serviceFault() const;
  // Whether there is one and its code is `code`.
  bool hasFaultCode(std::string_view code) const;
  // The first notice along the cause chain, or "".
  std::string notice() const;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::plain;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const ServiceFault> fault_;
  std::string notice_;
};

// Formats a message in the manner of fmt::format.
template <typename... Args>
Error errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// Wraps `cause` behind a formatted prefix, as Go's "prefix: %w" does.
template <typename... Args>
Error wrapf(const Error& cause, fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...), cause);
}

}  // namespace vorn
