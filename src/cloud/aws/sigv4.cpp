#include "cloud/aws/sigv4.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "base/crypto.h"
#include "base/encoding.h"
#include "cloud/aws/url.h"

namespace vorn::aws {

namespace {

constexpr std::string_view algorithm = "AWS4-HMAC-SHA256";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isUnsigned(const std::string& lowerName) {
  static const std::set<std::string, std::less<>> skipped = {"authorization", "user-agent",
                                                             "expect", "x-amzn-trace-id"};
  return skipped.contains(lowerName);
}

// Trims the value and collapses runs of blanks, as the canonical form asks.
std::string canonicalValue(std::string_view value) {
  std::string out;
  bool pendingSpace = false;
  for (char c : value) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

// Lower-case name to canonical value; repeated fields join with ",".
std::map<std::string, std::string> signedHeaderMap(const Headers& headers) {
  std::map<std::string, std::string> fields;
  for (const auto& [name, value] : headers) {
    std::string key = lower(canonicalValue(name));
    if (isUnsigned(key)) continue;
    auto [it, fresh] = fields.try_emplace(key, canonicalValue(value));
    if (!fresh) {
      it->second += ',';
      it->second += canonicalValue(value);
    }
  }
  return fields;
}

std::string canonicalQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto key = pair.substr(0, eq);
    auto value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    pairs.emplace_back(uriEncode(uriDecode(key)), uriEncode(uriDecode(value)));
  }
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += key + "=" + value;
  }
  return out;
}

}  // namespace

SigningState signingState(const HttpRequest& request, const SigningParams& params) {
  Url url = parseUrl(request.url);
  SigningState state;
  state.params = params;
  state.method = request.method;
  state.path = url.path;
  state.query = url.query;
  state.headers = request.headers;
  state.payloadHash = hexLower(sha256(request.body));
  state.amzDate = formatAmzDate(params.time);
  if (headerValue(state.headers, "host").empty()) setHeader(state.headers, "Host", hostHeader(url));
  setHeader(state.headers, "X-Amz-Date", state.amzDate);
  if (!params.credentials.sessionToken.empty()) {
    setHeader(state.headers, "X-Amz-Security-Token", params.credentials.sessionToken);
  }
  return state;
}

std::string credentialScope(const SigningState& state) {
  return state.amzDate.substr(0, 8) + "/" + state.params.region + "/" + state.params.service +
         "/aws4_request";
}

std::string signedHeaderList(const SigningState& state) {
  std::string out;
  for (const auto& [name, value] : signedHeaderMap(state.headers)) {
    if (!out.empty()) out += ';';
    out += name;
  }
  return out;
}

std::string canonicalRequest(const SigningState& state) {
  std::string out = state.method + "\n";
  out += (state.path.empty() ? "/" : uriEncode(state.path, true)) + "\n";
  out += canonicalQuery(state.query) + "\n";
  for (const auto& [name, value] : signedHeaderMap(state.headers)) out += name + ":" + value + "\n";
  out += "\n" + state.signedHeaders + "\n" + state.payloadHash;
  return out;
}

std::string stringToSign(const SigningState& state) {
  return std::string(algorithm) + "\n" + state.amzDate + "\n" + state.scope + "\n" +
         hexLower(sha256(state.canonicalRequest));
}

std::string signingKey(const SigningParams& params) {
  std::string date = formatAmzDate(params.time).substr(0, 8);
  std::string key = hmacSHA256("AWS4" + params.credentials.secretAccessKey, date);
  key = hmacSHA256(key, params.region);
  key = hmacSHA256(key, params.service);
  return hmacSHA256(key, "aws4_request");
}

std::string signature(const SigningState& state) {
  return hexLower(hmacSHA256(signingKey(state.params), state.stringToSign));
}

std::string authorizationHeader(const SigningState& state) {
  return std::string(algorithm) + " Credential=" + state.params.credentials.accessKeyID + "/" +
         state.scope + ", SignedHeaders=" + state.signedHeaders + ", Signature=" + state.signature;
}

SigningState sign(const HttpRequest& request, const SigningParams& params) {
  SigningState state = signingState(request, params);
  state.scope = credentialScope(state);
  state.signedHeaders = signedHeaderList(state);
  state.canonicalRequest = canonicalRequest(state);
  state.stringToSign = stringToSign(state);
  state.signature = signature(state);
  return state;
}

void signRequest(HttpRequest& request, const SigningParams& params) {
  SigningState state = sign(request, params);
  request.headers = state.headers;
  setHeader(request.headers, "Authorization", authorizationHeader(state));
}

}  // namespace vorn::aws
