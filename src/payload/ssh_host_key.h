// The server's SSH host key, minted locally so that the first connection
// can already check it: no trust on first use.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

struct SSHHostKey {
  // "-----BEGIN OPENSSH PRIVATE KEY-----" ...: the unencrypted form
  // ssh-keygen writes, which sshd reads as a HostKey.
  std::string privatePEM;
  // "ssh-ed25519 AAAA...": the public half as known-hosts lines hold it.
  std::string publicLine;
};

// A fresh ed25519 key pair. Throws Error.
SSHHostKey NewSSHHostKey();

// Whether `line` is "ssh-ed25519 " and the base64 of an ed25519 public key
// blob, nothing more.
bool isSSHHostPublicLine(std::string_view line);

}  // namespace vorn
