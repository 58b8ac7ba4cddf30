#include "base/error.h"

namespace vorn {

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string prefix, const Error& cause)
    : message_(std::move(prefix) + cause.message_), cause_(std::make_shared<const Error>(cause)) {}

Error::Error(std::string prefix, const Error& cause, std::string_view suffix)
    : Error(std::move(prefix), cause) {
  message_ += suffix;
}

Error Error::cancelled() {
  Error e("context canceled");
  e.kind_ = ErrorKind::cancelled;
  return e;
}

Error Error::deadlineExceeded() {
  Error e("context deadline exceeded");
  e.kind_ = ErrorKind::deadlineExceeded;
  return e;
}

Error Error::service(std::string message, ServiceFault fault) {
  Error e(std::move(message));
  e.kind_ = ErrorKind::service;
  e.fault_ = std::make_shared<const ServiceFault>(std::move(fault));
  return e;
}

Error Error::credentialsUnavailable(std::string prefix, const Error& cause) {
  Error e(std::move(prefix), cause);
  e.kind_ = ErrorKind::credentialsUnavailable;
  return e;
}

Error Error::noCredentials(std::string message) {
  Error e(std::move(message));
  e.kind_ = ErrorKind::noCredentials;
  return e;
}

Error Error::brokenPipe(std::string message) {
  Error e(std::move(message));
  e.kind_ = ErrorKind::brokenPipe;
  return e;
}

Error Error::usage(std::string message) {
  Error e(std::move(message));
  e.kind_ = ErrorKind::usage;
  return e;
}

Error Error::withNotice(const Error& cause, std::string notice) {
  Error e("", cause);
  e.notice_ = std::move(notice);
  return e;
}

bool Error::is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

const ServiceFault* Error::serviceFault() const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->fault_) return e->fault_.get();
  }
  return nullptr;
}

bool Error::hasFaultCode(std::string_view code) const {
  const ServiceFault* fault = serviceFault();
  return fault != nullptr && fault->code == code;
}

std::string Error::notice() const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (!e->notice_.empty()) return e->notice_;
  }
  return "";
}

}  // namespace vorn
