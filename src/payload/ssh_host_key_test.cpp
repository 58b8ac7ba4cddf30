#include "payload/ssh_host_key.h"

#include <gtest/gtest.h>

#include "support/run_tool.h"

namespace vorn {
namespace {

using testing::runTool;

// ssh-keygen reads the private key as sshd will and derives the public
// half; it must be the line vorn pins.
TEST(SSHHostKey, OpenSSHDerivesThePinnedPublicKey) {
  SSHHostKey key = NewSSHHostKey();
  auto derived =
      runTool("f=$(mktemp); cat > $f; chmod 600 $f; ssh-keygen -y -f $f; rm -f $f", key.privatePEM);
  ASSERT_EQ(derived.status, 0) << key.privatePEM;
  EXPECT_EQ(derived.output.substr(0, derived.output.find_last_not_of(" \n") + 1), key.publicLine);
  EXPECT_TRUE(isSSHHostPublicLine(key.publicLine));
  EXPECT_NE(NewSSHHostKey().publicLine, key.publicLine);
}

TEST(SSHHostKey, PublicLineForm) {
  std::string good = NewSSHHostKey().publicLine;
  for (const std::string& bad :
       {std::string(""), "ssh-rsa" + good.substr(11), good + " comment", good + "\n",
        good.substr(0, good.size() - 4), "ssh-ed25519 " + std::string(68, 'A')}) {
    EXPECT_FALSE(isSSHHostPublicLine(bad)) << bad;
  }
}

}  // namespace
}  // namespace vorn
