/*
 * Runs the credential chain from configuration text to final credentials, with the STS and portal
 * calls replaced by recorders. Each test writes profiles, calls load or fetch, and then checks the
 * returned key, the recorded requests or the exact error text. The fake services build the access
 * key from the request, so a key such as assumed:arn:top shows which step came last, and the
 * source inside each recorded request shows what came before. Tests of broken setups stop at load,
 * which proves that planning alone finds the fault, while token, region and service failures need
 * a fetch.
 */
#include "cloud/aws/credential_chain.h"

#include <filesystem>

#include "cloud/aws/config_test_fixture.h"

namespace vorn::aws::testing {
namespace {

using RoleProfiles = ConfigTest;

// The base profile has both static keys and a role. Exactly one recorded call proves that its keys
// ended the walk and that its own role was not assumed.
TEST_F(RoleProfiles, SourceProfileKeysThenTheRole) {
  config(
      "[profile deploy]\n"
      "region = eu-west-1\n"
      "role_arn = arn:aws:iam::111111111111:role/deploy\n"
      "source_profile = base\n"
      "role_session_name = me\n"
      "external_id = ext-1\n"
      "duration_seconds = 1800\n"
      "[profile base]\n"
      "role_arn = arn:aws:iam::1:role/ignored-because-base-has-keys\n");
  credentials("[base]\naws_access_key_id = BASEKEY\naws_secret_access_key = base-secret\n");

  // The empty region leaves the choice to the profile, so eu-west-1 must turn up both in the STS
  // host name and in the region used for signing.
  Credentials got = fetch({"", "deploy", std::nullopt});
  EXPECT_EQ(got.accessKeyID, "assumed:arn:aws:iam::111111111111:role/deploy");
  ASSERT_EQ(roleCalls.size(), 1u);
  const AssumeRoleRequest& call = roleCalls[0];
  EXPECT_EQ(call.endpoint, "https://sts.eu-west-1.amazonaws.com");
  EXPECT_EQ(call.region, "eu-west-1");
  EXPECT_EQ(call.source.accessKeyID, "BASEKEY");
  EXPECT_EQ(call.source.secretAccessKey, "base-secret");
  EXPECT_EQ(call.roleARN, "arn:aws:iam::111111111111:role/deploy");
  EXPECT_EQ(call.sessionName, "me");
  EXPECT_EQ(call.externalID, "ext-1");
  EXPECT_EQ(call.durationSeconds, 1800);
}

// Three profiles deep: proc runs a command for the first keys, middle is assumed with those, and
// top is assumed with the credentials of middle. The recorded calls must therefore run opposite to
// the order in which the profiles name each other.
TEST_F(RoleProfiles, ChainsThroughProfilesInOrder) {
  config(
      "[profile top]\nrole_arn = arn:top\nsource_profile = middle\n"
      "[profile middle]\nrole_arn = arn:middle\nsource_profile = proc\n"
      "[profile proc]\ncredential_process = printf "
      "'{\"Version\":1,\"AccessKeyId\":\"PROCKEY\",\"SecretAccessKey\":\"p\"}'\n");
  // The service-specific endpoint variable replaces the STS address that would otherwise be built
  // from the region.
  env["AWS_ENDPOINT_URL_STS"] = "http://127.0.0.1:1";
  Credentials got = fetch({"us-east-1", "top", std::nullopt});
  EXPECT_EQ(got.accessKeyID, "assumed:arn:top");
  ASSERT_EQ(roleCalls.size(), 2u);
  EXPECT_EQ(roleCalls[0].roleARN, "arn:middle");
  EXPECT_EQ(roleCalls[0].source.accessKeyID, "PROCKEY");
  EXPECT_EQ(roleCalls[1].roleARN, "arn:top");
  EXPECT_EQ(roleCalls[1].source.accessKeyID, "assumed:arn:middle");
  EXPECT_EQ(roleCalls[1].endpoint, "http://127.0.0.1:1");
  // No profile here sets a session name, so one is made from the clock. Only its prefix is fixed,
  // as the rest changes with each second.
  EXPECT_TRUE(roleCalls[1].sessionName.starts_with("vorn-"));
  EXPECT_EQ(roleCalls[1].externalID, "");
  EXPECT_EQ(roleCalls[1].durationSeconds, 0);
}

// Covers the two sources that involve no second profile: a role profile that names itself and uses
// its own keys, and one that takes its keys from the environment.
TEST_F(RoleProfiles, OwnKeysAndEnvironmentAsSources) {
  credentials(
      "[self]\naws_access_key_id = SELFKEY\naws_secret_access_key = s\n"
      "role_arn = arn:self\nsource_profile = self\n"
      "[envsourced]\nrole_arn = arn:env\ncredential_source = Environment\n");
  // Runs before the environment holds any keys, so SELFKEY can only have come from the profile.
  fetch({"us-east-1", "self", std::nullopt});
  env["AWS_ACCESS_KEY_ID"] = "ENVKEY";
  env["AWS_SECRET_ACCESS_KEY"] = "e";
  fetch({"us-east-1", "envsourced", std::nullopt});
  ASSERT_EQ(roleCalls.size(), 2u);
  EXPECT_EQ(roleCalls[0].source.accessKeyID, "SELFKEY");
  EXPECT_EQ(roleCalls[1].source.accessKeyID, "ENVKEY");
}

// Each profile breaks one rule of planning, and each message must name the profile or setting at
// fault.
TEST_F(RoleProfiles, BrokenSetupsFailAtLoadAndSayWhy) {
  config(
      "[profile a]\nrole_arn = arn:a\nsource_profile = b\n"
      "[profile b]\nrole_arn = arn:b\nsource_profile = a\n"
      "[profile dangling]\nrole_arn = arn:d\nsource_profile = nowhere\n"
      "[profile both]\nrole_arn = arn:x\nsource_profile = a\ncredential_source = Environment\n"
      "[profile imds]\nrole_arn = arn:x\ncredential_source = Ec2InstanceMetadata\n"
      "[profile noenv]\nrole_arn = arn:x\ncredential_source = Environment\n"
      "[profile mfa]\nrole_arn = arn:x\nsource_profile = keys\nmfa_serial = arn:mfa\n"
      "[profile lonely]\nrole_arn = arn:x\n"
      "[profile norole]\nsource_profile = keys\n"
      "[profile baddur]\nrole_arn = arn:x\nsource_profile = keys\nduration_seconds = 1h\n"
      "[profile emptysource]\nrole_arn = arn:x\nsource_profile = empty\n"
      "[profile empty]\nregion = eu-west-1\n");
  credentials("[keys]\naws_access_key_id = K\naws_secret_access_key = s3cret\n");
  // Some cases depend on the order of checks. The profile both points at a, which is part of a
  // cycle, yet the clash of its two settings is reported because it is tested before the source is
  // followed. For baddur, parsing 1h stops at the h, and the leftover text makes it invalid.
  struct Case {
    std::string profile;
    std::string message;
  } cases[] = {
      {"a", "source_profile settings form a cycle: a -> b -> a"},
      {"dangling", "profile \"dangling\" names source_profile \"nowhere\", which does not exist"},
      {"both", "profile \"both\" sets both source_profile and credential_source"},
      {"imds",
       "profile \"imds\" has credential_source \"Ec2InstanceMetadata\", which vorn does not "
       "support (only Environment)"},
      {"noenv",
       "profile \"noenv\" takes its keys from the environment, but AWS_ACCESS_KEY_ID is not set"},
      {"mfa",
       "profile \"mfa\" assumes its role with an MFA code (mfa_serial), which vorn cannot ask for"},
      {"lonely",
       "profile \"lonely\" sets role_arn but no source_profile, credential_source or keys"},
      {"norole", "profile \"norole\" sets source_profile but no role_arn"},
      {"baddur",
       "profile \"baddur\" has duration_seconds \"1h\", which is not a positive number of seconds"},
      {"emptysource", "source profile \"empty\" holds no credentials"},
  };
  // Calls load and not fetch, so an error put off until credentials are needed would fail the
  // test.
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { load({"us-east-1", c.profile, std::nullopt}); }), c.message);
  }
  EXPECT_TRUE(roleCalls.empty());
}

// A refusal by STS must gain the role and profile in its text without losing the structured fault,
// which code further up can use to tell error codes apart.
TEST_F(RoleProfiles, ServiceFailureNamesTheRoleAndKeepsTheFault) {
  config("[profile r]\nrole_arn = arn:aws:iam::1:role/r\nsource_profile = keys\n");
  credentials("[keys]\naws_access_key_id = K\naws_secret_access_key = s3cret\n");
  // The portal callback can stay empty because the source is a static key pair and nothing calls
  // it.
  CredentialServices failing{[](const Context&, const AssumeRoleRequest&) -> Credentials {
                               throw Error::service("api error AccessDenied: not allowed",
                                                    {"AccessDenied", "not allowed", 403, "req"});
                             },
                             nullptr};
  ResolvedConfig resolved = loadAWSConfig({"us-east-1", "r", std::nullopt}, env, failing);
  try {
    resolved.credentials(Context());
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(),
              "assume role arn:aws:iam::1:role/r for profile \"r\": api error AccessDenied: not "
              "allowed");
    ASSERT_NE(e.serviceFault(), nullptr);
    EXPECT_EQ(e.serviceFault()->code, "AccessDenied");
  }
}

// Neither the options, the profile nor the environment gives a region. The assume role prefix in
// the expected text shows that the error comes from the fetching step and not from load.
TEST_F(RoleProfiles, NeedsARegionForSTS) {
  config("[profile r]\nrole_arn = arn:r\nsource_profile = keys\n");
  credentials("[keys]\naws_access_key_id = K\naws_secret_access_key = s\n");
  EXPECT_EQ(errorOf([&] {
              fetch({"", "r", std::nullopt});
            }),
            "assume role arn:r for profile \"r\": no region is configured for STS");
}

// Shares one configuration among the SSO tests: a session profile, a legacy profile with inline
// settings, a role on top of dev, and two incomplete profiles. The broken ones do no harm to the
// other tests, since only the profiles a plan walks through are checked.
class SSOProfiles : public ConfigTest {
 protected:
  void SetUp() override {
    config(
        "[profile dev]\n"
        "sso_session = corp\n"
        "sso_account_id = 123456789012\n"
        "sso_role_name = Developer\n"
        "region = eu-west-1\n"
        "[sso-session corp]\n"
        "sso_start_url = https://corp.awsapps.com/start\n"
        "sso_region = eu-central-1\n"
        "sso_registration_scopes = sso:account:access\n"
        "[profile legacy]\n"
        "sso_start_url = https://legacy.awsapps.com/start\n"
        "sso_region = us-east-1\n"
        "sso_account_id = 210987654321\n"
        "sso_role_name = Admin\n"
        "[profile admin]\n"
        "role_arn = arn:aws:iam::123456789012:role/admin\n"
        "source_profile = dev\n"
        "[profile partial]\n"
        "sso_session = corp\n"
        "[profile nosession]\n"
        "sso_session = elsewhere\n"
        "sso_account_id = 1\n"
        "sso_role_name = r\n");
  }
};

// The portal must be addressed in the session's sso_region, eu-central-1, and not in the profile's
// own region, eu-west-1.
TEST_F(SSOProfiles, SessionProfileUsesTheCachedToken) {
  cacheSSOToken("corp", "sso-access-token", "2099-01-01T00:00:00Z");
  Credentials got = fetch({"", "dev", std::nullopt});
  EXPECT_EQ(got.accessKeyID, "sso:123456789012:Developer");
  ASSERT_EQ(portalCalls.size(), 1u);
  EXPECT_EQ(portalCalls[0].endpoint, "https://portal.sso.eu-central-1.amazonaws.com");
  EXPECT_EQ(portalCalls[0].accessToken, "sso-access-token");
  EXPECT_EQ(portalCalls[0].accountID, "123456789012");
  EXPECT_EQ(portalCalls[0].roleName, "Developer");
}

// Without sso_session the token key is the start URL, so the cache file is named by the SHA-1 of
// that URL. The expiry also ends in UTC instead of Z, a form the token reader has to accept.
TEST_F(SSOProfiles, LegacyProfileKeysTheCacheByStartURL) {
  cacheSSOToken("https://legacy.awsapps.com/start", "sso-access-token", "2099-01-01T00:00:00UTC");
  env["AWS_ENDPOINT_URL_SSO"] = "http://127.0.0.1:2";
  EXPECT_EQ(fetch({"eu-west-1", "legacy", std::nullopt}).accessKeyID, "sso:210987654321:Admin");
  EXPECT_EQ(portalCalls.at(0).endpoint, "http://127.0.0.1:2");
}

// The admin profile has no keys or SSO settings of its own. The portal's credentials for dev must
// appear as the source of its STS call.
TEST_F(SSOProfiles, SourceOfARole) {
  cacheSSOToken("corp", "sso-access-token", "2099-01-01T00:00:00Z");
  EXPECT_EQ(fetch({"eu-west-1", "admin", std::nullopt}).accessKeyID,
            "assumed:arn:aws:iam::123456789012:role/admin");
  ASSERT_EQ(roleCalls.size(), 1u);
  EXPECT_EQ(roleCalls[0].source.accessKeyID, "sso:123456789012:Developer");
}

// Where system_clock counts 64-bit nanoseconds, as in libstdc++, it ends in the year 2262. A
// conversion of year 9999 that wrapped round could land in the past and make this token look
// expired.
TEST_F(SSOProfiles, TokenValidBeyondTheClockIsNotExpired) {
  cacheSSOToken("corp", "sso-access-token", "9999-12-31T23:59:59Z");
  EXPECT_EQ(fetch({"", "dev", std::nullopt}).accessKeyID, "sso:123456789012:Developer");
}

// Checks the missing file first and then an expired token under the same key. Both messages carry
// the exact sign-in command for the profile.
TEST_F(SSOProfiles, ExpiredOrMissingTokenTellsTheUserToSignIn) {
  EXPECT_EQ(
      errorOf([&] {
        fetch({"", "dev", std::nullopt});
      }),
      fmt::format("no cached SSO token for profile \"dev\" at {}/.aws/sso/cache/"
                  "{}.json; run \"aws sso login --profile dev\" to sign in",
                  home.path(), vorn::testing::runTool("sha1sum", "corp").output.substr(0, 40)));
  cacheSSOToken("corp", "sso-access-token", "2001-01-01T00:00:00Z");
  EXPECT_EQ(errorOf([&] {
              fetch({"", "dev", std::nullopt});
            }),
            "the SSO session of profile \"dev\" has expired; run \"aws sso login --profile dev\" "
            "to sign in");
  // Covers both attempts above: without a usable token the portal is not asked.
  EXPECT_TRUE(portalCalls.empty());
}

// A cache entry linked to /dev/zero once read until memory ran out.
TEST_F(SSOProfiles, TokenCacheThatIsNoFileIsAnError) {
  // The link must carry the very name the chain looks up, the SHA-1 of the session name, or the
  // test would only see the missing-token error.
  std::string digest = vorn::testing::runTool("sha1sum", "corp").output.substr(0, 40);
  std::string cache = home.path() + "/.aws/sso/cache";
  std::filesystem::create_directories(cache);
  std::filesystem::create_symlink("/dev/zero", cache + "/" + digest + ".json");
  EXPECT_EQ(errorOf([&] {
              fetch({"", "dev", std::nullopt});
            }),
            fmt::format("read the cached SSO token for profile \"dev\": {}/{}.json is not a "
                        "regular file",
                        cache, digest));
}

// For partial, the start URL and region come from the corp session, so only the two settings that
// belong in the profile itself are listed as missing.
TEST_F(SSOProfiles, IncompleteSetupsFailAtLoad) {
  EXPECT_EQ(errorOf([&] {
              load({"", "partial", std::nullopt});
            }),
            "profile \"partial\" is missing sso_account_id, sso_role_name for IAM Identity Center");
  EXPECT_EQ(errorOf([&] {
              load({"", "nosession", std::nullopt});
            }),
            "profile \"nosession\" names sso_session \"elsewhere\", but there is no "
            "[sso-session elsewhere] section");
}

}  // namespace
}  // namespace vorn::aws::testing
