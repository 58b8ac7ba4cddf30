// What `vorn status` finds at a server: one line per listener.
#pragma once

#include <string>

#include "artifacts/state.h"
#include "base/context.h"

namespace vorn {

// The probe lines for the server at `ip`, in a fixed order: SSH, nginx
// redirect and SSH fallback by plain TCP connects (5 s each, not tied to
// the context), VLESS/REALITY by a TLS handshake naming `sni` (8 s, ended
// by the context), and the Hysteria2 line, which is never probed. The
// probes run at the same time, so a server that drops every packet costs
// the longest of them rather than their sum.
std::string statusReport(const Context& ctx, const std::string& ip, const std::string& sni);

// Where to look when a port stays closed; the ssh line only when the
// launch stored a key file.
std::string provisioningHint(const Deployment& record);

}  // namespace vorn
