// AWS Signature Version 4 as separate pure stages over one signing state,
// in the manner of aws-c-auth: canonical request, string to sign, signing
// key, signature, Authorization header. Each stage is a function of the
// state the earlier stages filled in, so each can be checked on its own.
#pragma once

#include <string>

#include "cloud/aws/credentials.h"
#include "cloud/aws/http.h"
#include "cloud/aws/timestamps.h"

namespace vorn::aws {

struct SigningParams {
  Credentials credentials;
  std::string region;
  std::string service;  // signing name: "ec2", "ssm", "sts"
  WallTime time;
};

struct SigningState {
  SigningParams params;
  // The request as it will be sent.
  std::string method;
  std::string path;   // as sent; "" means "/"
  std::string query;  // raw query text as sent, without "?"
  Headers headers;    // Host, X-Amz-Date and any token included
  std::string payloadHash;
  // Filled in stage by stage.
  std::string amzDate;
  std::string scope;
  std::string signedHeaders;
  std::string canonicalRequest;
  std::string stringToSign;
  std::string signature;
};

// Stage 0: the state for `request`, with Host, X-Amz-Date and (for
// temporary credentials) X-Amz-Security-Token added to its headers.
SigningState signingState(const HttpRequest& request, const SigningParams& params);

// "20150830/us-east-1/service/aws4_request"
std::string credentialScope(const SigningState& state);
// "content-type;host;x-amz-date": every header but the few that proxies
// and transports may change (Authorization, User-Agent, Expect, X-Amzn-Trace-Id).
std::string signedHeaderList(const SigningState& state);
std::string canonicalRequest(const SigningState& state);
std::string stringToSign(const SigningState& state);
// The derived key, as raw bytes.
std::string signingKey(const SigningParams& params);
// Hex HMAC of the string to sign.
std::string signature(const SigningState& state);
std::string authorizationHeader(const SigningState& state);

// Runs every stage and returns the final state.
SigningState sign(const HttpRequest& request, const SigningParams& params);

// Signs `request` in place: adds Host, X-Amz-Date, X-Amz-Security-Token
// (when there is a session token) and Authorization.
void signRequest(HttpRequest& request, const SigningParams& params);

}  // namespace vorn::aws
