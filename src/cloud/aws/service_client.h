// The machinery every AWS service client shares: endpoint, signing, the
// standard retries with their quota, clock-skew correction, and errors in
// the SDKs' words. The protocol layers (EC2 query, JSON) build the request
// and read the answer; this sends it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cloud/aws/credentials.h"
#include "cloud/aws/http.h"
#include "cloud/aws/retry.h"
#include "cloud/aws/timing.h"

namespace vorn::aws {

// Yields the credentials to sign with (may fetch, cache or refresh them).
using CredentialsProvider = std::function<Credentials(const Context&)>;

struct ClientConfig {
  std::string endpoint;             // "https://ec2.eu-west-1.amazonaws.com"
  std::string region;               // also the signing region, even with a custom endpoint
  CredentialsProvider credentials;  // empty: requests go unsigned
  std::shared_ptr<HttpClient> http;
  RetryOptions retry;
  Timing timing = Timing::real();
  // EC2 only: every action but the reads (Describe*, Get*) goes with
  // DryRun=true, so EC2 checks the caller's permission and changes nothing.
  bool dryRunChanges = false;
};

struct ServiceInfo {
  std::string id;           // "EC2", as error texts name the service
  std::string signingName;  // "ec2"
};

// One operation on the wire.
struct OperationCall {
  std::string name;     // "DescribeVpcs"
  HttpRequest request;  // complete but unsigned
  // Reads the service's fault from an answer that is not 2xx.
  std::function<ServiceFault(const HttpResponse&)> parseError;
  // Error codes the service model declares for this operation.
  std::vector<std::string> modelledErrors;
};

class ServiceClient {
 public:
  ServiceClient(ServiceInfo service, ClientConfig config);

  // Signs and sends `call`, retrying as the standard mode does; returns
  // the 2xx answer. Throws "operation error <id>: <name>, ..." otherwise,
  // wrapping the service fault, the transport failure or the context's end.
  HttpResponse send(const Context& ctx, const OperationCall& call) const;

  // Sends `call`, then reads its answer with `decode`; a failure to read
  // becomes decodeError.
  template <typename Decode>
  auto sendAndDecode(const Context& ctx, const OperationCall& call, Decode decode) const {
    HttpResponse response = send(ctx, call);
    try {
      return decode(response);
    } catch (const Error& e) {
      throw decodeError(call.name, response, e);
    }
  }

  // The error for a 2xx answer whose body does not decode.
  Error decodeError(std::string_view operation, const HttpResponse& response,
                    const Error& detail) const;

  // The endpoint joined with `path` ("/", "/federation/credentials?...").
  std::string url(std::string_view path) const;

  const ClientConfig& config() const { return config_; }
  const ServiceInfo& service() const { return service_; }

  // How far the service's clock is ahead of ours, from the Date of its
  // last answer (a refusal counts too); nullopt before any answer had one.
  std::optional<std::chrono::nanoseconds> measuredClockSkew() const;

 private:
  struct Attempt;
  struct SharedState;

  Attempt attempt(const Context& ctx, const OperationCall& call, const Credentials* creds) const;

  ServiceInfo service_;
  ClientConfig config_;
  std::shared_ptr<SharedState> state_;
};

}  // namespace vorn::aws
