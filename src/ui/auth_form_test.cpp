#include "ui/auth_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(AwsProfiles, BothFilesMergedSortedAndWithoutSsoSessions) {
  testing::TempDir home;
  home.write(".aws/config",
             "[default]\nregion = eu-west-1\n[profile work]\n[sso-session corp]\n"
             "  [ profile zeta ]  \n[profile  spaced]\n[]\nnot [a] header\n");
  home.write(".aws/credentials", "[work]\naws_access_key_id = A\n[default]\n");
  EXPECT_THAT(awsProfiles({{"HOME", home.path()}}),
              ElementsAre(" spaced", "default", "work", "zeta"));
}

TEST(AwsProfiles, OverrideVariablesPointAtTheFiles) {
  testing::TempDir dir;
  std::string credentials = dir.write("creds", "[b]\n");
  dir.write("home/cfg", "[profile a]\n");
  dir.write("home/.aws/config", "[profile ignored]\n");
  EXPECT_THAT(awsProfiles({{"HOME", dir / "home"},
                           {"AWS_SHARED_CREDENTIALS_FILE", credentials},
                           {"AWS_CONFIG_FILE", "~/cfg"}}),
              ElementsAre("a", "b"));
}

TEST(AwsProfiles, WhatCannotBeReadOnlyShortensTheList) {
  testing::TempDir home;
  // A line over 64 KiB ends that file; the names before it stay.
  home.write(".aws/config", "[profile early]\n" + std::string(70000, 'x') + "\n[profile late]\n");
  home.write(".aws/credentials/oops", "");  // a directory where the file should be
  EXPECT_THAT(awsProfiles({{"HOME", home.path()}}), ElementsAre("early"));
  EXPECT_THAT(awsProfiles({{"AWS_CONFIG_FILE", home / ".aws/config"}}), IsEmpty());  // no home
}

TEST(AmbientAuth, FirstSourceThatHoldsNamesTheCredentials) {
  struct Case {
    aws::Environment env;
    std::vector<std::string> profiles;
    std::string label;
  };
  std::vector<Case> cases = {
      {{{"AWS_ACCESS_KEY_ID", "A"}, {"AWS_SECRET_ACCESS_KEY", "S"}, {"AWS_SESSION_TOKEN", "T"}},
       {},
       "environment variables (with a session token)"},
      {{{"AWS_ACCESS_KEY_ID", "A"}, {"AWS_SECRET_ACCESS_KEY", "S"}, {"AWS_PROFILE", "p"}},
       {"default"},
       "environment variables"},
      {{{"AWS_ACCESS_KEY_ID", "A"}, {"AWS_PROFILE", "work"}},
       {"default"},
       "profile work (from AWS_PROFILE)"},
      {{}, {"alpha", "default"}, "the default profile in ~/.aws"},
      {{}, {"Default", "work"}, ""},
      {{{"AWS_SECRET_ACCESS_KEY", "S"}}, {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ambientAuth(c.env, c.profiles), c.label);
}

TEST(ProfileOptions, FirstEntryNamesTheAmbientChoice) {
  EXPECT_THAT(profileOptions("environment variables", {"default", "work"}),
              ElementsAre("(use environment variables)", "default", "work"));
  EXPECT_THAT(profileOptions("", {}), ElementsAre("(none - use keys below)"));
}

TEST(AuthFromForm, ProfileThenKeysThenNothing) {
  std::vector<std::string> options = {"(use the default profile in ~/.aws)", "default", "work"};
  struct Case {
    int profileIdx;
    std::string access, secret, token;
    Auth want;
  };
  std::vector<Case> cases = {
      {2, "AKIA", "secret", "", Auth{.Profile = "work"}},  // the profile wins over typed keys
      {0, "", "", "token", Auth{}},                        // a token alone is no keys
      {0, "AKIA", "secret", "", Auth{.AccessKeyID = "AKIA", .SecretAccessKey = "secret"}},
      {0, "AKIA", "secret", "tok",
       Auth{.AccessKeyID = "AKIA", .SecretAccessKey = "secret", .SessionToken = "tok"}},
      {3, "", "", "", Auth{}},  // past the options: as if none was picked
  };
  for (const Case& c : cases) {
    Auth got = authFromForm(options, c.profileIdx, c.access, c.secret, c.token);
    EXPECT_EQ(got.Profile, c.want.Profile);
    EXPECT_EQ(got.AccessKeyID, c.want.AccessKeyID);
    EXPECT_EQ(got.SecretAccessKey, c.want.SecretAccessKey);
    EXPECT_EQ(got.SessionToken, c.want.SessionToken);
  }
}

TEST(AuthFromForm, HalfAKeyPairIsRefused) {
  for (auto [access, secret] : {std::pair{"AKIA", ""}, std::pair{"", "secret"}}) {
    try {
      authFromForm({"(none - use keys below)"}, 0, access, secret, "tok");
      ADD_FAILURE() << "accepted " << access << "/" << secret;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "both an access key ID and a secret access key are needed");
    }
  }
}

TEST(CredentialLabel, NamesWhatTheCheckUsed) {
  EXPECT_EQ(credentialLabel(Auth{.Profile = "work"}), "profile work");
  EXPECT_EQ(credentialLabel(Auth{.AccessKeyID = "A", .SecretAccessKey = "S"}), "typed keys");
  EXPECT_EQ(credentialLabel(Auth{}), "environment");
}

}  // namespace
}  // namespace vorn
