// Text files from src/payload/assets/, embedded byte for byte at build time.
#pragma once

#include <string_view>

namespace vorn::assets {

// The server provisioning script, deploy-proxy.sh.
extern const std::string_view deployScript;
// The user-data template that carries the script and the credentials.
extern const std::string_view userDataTemplate;

}  // namespace vorn::assets
