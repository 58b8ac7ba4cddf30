// Text files from src/payload/assets/, embedded at build time.
#pragma once

#include <span>
#include <string_view>

namespace vorn::assets {

// One part of the server provisioning script (assets/server/).
struct ScriptPart {
  std::string_view file;
  // The variable whose export in the user data adds the part; empty for a
  // part that every script carries.
  std::string_view switchedOnBy;
  // What only a run by hand asks for, which no user data carries.
  bool standaloneOnly;
  // Without comments, blank lines and indentation.
  std::string_view text;
};

// The script's parts in the order they run; the standalone deploy-proxy.sh
// is all of them whole.
extern const std::span<const ScriptPart> deployScriptParts;
// The user-data template that carries the script and the credentials, byte
// for byte.
extern const std::string_view userDataTemplate;

}  // namespace vorn::assets
