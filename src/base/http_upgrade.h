// The opening handshake of a WebSocket (RFC 6455) over HTTP/1.1, alone: it
// tells whether a server would switch protocols, with no frame sent after.
// libcurl makes the connection (name resolution, TLS with certificates
// verified, proxies from the environment as it reads them); the request
// and the answer's status line are read here, since this libcurl speaks no
// WebSocket of its own.
#pragma once

#include <chrono>
#include <string>

#include "base/context.h"

namespace vorn {

// The status of the answer to a WebSocket upgrade of `url` (http or https):
// 101 when the server switched protocols. Throws Error, worded as
// HttpGetClient's ("Get \"url\": cause"), when no status line arrives
// within `timeout`, and a wrapped cancellation, within a tenth of a second,
// when the context ends.
int webSocketUpgradeStatus(const Context& ctx, const std::string& url,
                           std::chrono::milliseconds timeout);

}  // namespace vorn
