#include "artifacts/known_hosts.h"

#include <gtest/gtest.h>

#include "artifacts/record_json.h"
#include "artifacts/sheet.h"
#include "artifacts/test_fixture.h"
#include "base/error.h"
#include "base/files.h"
#include "payload/ssh_host_key.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using testing::fileMode;

class KnownHostsTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  testing::ScopedHome scopedHome{temp.path()};
  SSHHostKey key = NewSSHHostKey();

  Deployment pinned() const {
    Deployment d = testing::fixtureDeployment();
    d.SSHHostKey = key.publicLine;
    auto secrets = std::make_shared<Secrets>(*d.Secrets);
    secrets->SSHHostPrivateKey = key.privatePEM;
    d.Secrets = secrets;
    return d;
  }
};

TEST_F(KnownHostsTest, TheRecordKeepsBothHalvesAndTheServerGetsThem) {
  Deployment d = pinned();
  std::string text = encodeDeployment(d);
  Deployment back = decodeDeployment(text);
  EXPECT_EQ(back.SSHHostKey, key.publicLine);
  EXPECT_EQ(back.Secrets->SSHHostPrivateKey, key.privatePEM);
  EXPECT_EQ(encodeDeployment(back), text);
  EXPECT_EQ(back.ServerOptions().sshHostKey, key.privatePEM);
  std::string plain = encodeDeployment(testing::fixtureDeployment());
  EXPECT_EQ(plain.find("ssh_host"), std::string::npos);
  EXPECT_TRUE(testing::fixtureDeployment().ServerOptions().sshHostKey.empty());

  for (const auto& [from, to, reason] : {
           std::tuple{key.publicLine, "ssh-rsa AAAA",
                      "ssh_host_key: want \"ssh-ed25519 \" and a base64 public key"},
           std::tuple{std::string("-----END OPENSSH"), "'-----END OPENSSH",
                      "secrets: ssh_host_private_key is malformed"},
       }) {
    std::string edited = text;
    edited.replace(edited.find(from), from.size(), to);
    try {
      decodeDeployment(edited);
      ADD_FAILURE() << to;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), reason);
    }
  }
}

// The file follows the record: written 0600 with each save, so a new
// address reaches it, and gone with the record.
TEST_F(KnownHostsTest, SavingTheRecordWritesTheFileDeletingItRemovesIt) {
  Deployment d = pinned();
  d.Save();
  std::string path = knownHostsPath(d.ID);
  EXPECT_EQ(path, temp.path() + "/.vorn/known_hosts/" + d.ID);
  EXPECT_EQ(readFileIfExists(path, 4096).value_or(""),
            "203.0.113.7 " + key.publicLine + "\n[203.0.113.7]:8443 " + key.publicLine + "\n");
  EXPECT_EQ(fileMode(path), 0600);
  EXPECT_EQ(fileMode(temp.path() + "/.vorn/known_hosts"), 0700);
  d.PublicIP = "198.51.100.9";
  d.Save();
  EXPECT_EQ(readFileIfExists(path, 4096).value_or("").substr(0, 13), "198.51.100.9 ");
  DeleteDeployment(d.ID);
  EXPECT_TRUE(pathMissing(path));

  Deployment unpinned = testing::fixtureDeployment();
  unpinned.Save();
  EXPECT_TRUE(pathMissing(knownHostsPath(unpinned.ID)));
}

TEST_F(KnownHostsTest, OnlyAPinnedServersSheetNamesTheFile) {
  Deployment d = pinned();
  std::string options =
      " -o UserKnownHostsFile=" + knownHostsPath(d.ID) + " -o StrictHostKeyChecking=yes";
  std::string sheet = CredentialsText(d.Params(), d);
  EXPECT_NE(sheet.find("  ssh" + options + " -i "), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("  ssh" + options + " -D 1080 -N -C -p 8443 -i "), std::string::npos);
  Deployment plain = testing::fixtureDeployment();
  EXPECT_EQ(CredentialsText(plain.Params(), plain).find("UserKnownHostsFile"), std::string::npos);
}

}  // namespace
}  // namespace vorn
