#include "cloud/aws/aws_config.h"

#include "cloud/aws/config_test_fixture.h"

namespace vorn::aws::testing {
namespace {

using AWSConfig = ConfigTest;

const Credentials callerKeys{"CALLERKEY", "caller-secret", "", std::nullopt};

TEST_F(AWSConfig, CredentialPrecedence) {
  config("[default]\nregion = eu-west-1\n[profile work]\nregion = us-east-2\n");
  credentials(
      "[default]\naws_access_key_id = DEFAULTKEY\naws_secret_access_key = d\n"
      "[work]\naws_access_key_id = WORKKEY\naws_secret_access_key = w\n"
      "[other]\naws_access_key_id = OTHERKEY\naws_secret_access_key = o\n");
  Environment keys{{"AWS_ACCESS_KEY_ID", "ENVKEY"},
                   {"AWS_SECRET_ACCESS_KEY", "e"},
                   {"AWS_SESSION_TOKEN", "env-token"}};
  Environment keysAndProfile = keys;
  keysAndProfile["AWS_PROFILE"] = "other";
  struct Case {
    LoadOptions options;
    Environment extra;
    std::string keyID;
  } cases[] = {
      {{"", "work", callerKeys}, keys, "CALLERKEY"},
      {{"", "work", std::nullopt}, keys, "WORKKEY"},  // a caller's profile beats the environment
      {{}, keys, "ENVKEY"},
      {{}, keysAndProfile, "ENVKEY"},
      {{}, {{"AWS_PROFILE", "other"}}, "OTHERKEY"},
      {{}, {{"AWS_DEFAULT_PROFILE", "work"}}, "WORKKEY"},
      {{}, {}, "DEFAULTKEY"},
  };
  for (const Case& c : cases) {
    Environment saved = env;
    env.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(fetch(c.options).accessKeyID, c.keyID);
    env = saved;
  }
  env.insert(keys.begin(), keys.end());
  EXPECT_EQ(fetch().sessionToken, "env-token");
}

TEST_F(AWSConfig, CredentialSourceNamesWhereTheKeysComeFrom) {
  config(
      "[profile sso]\nsso_start_url = https://x.awsapps.com/start\nsso_region = us-east-1\n"
      "sso_account_id = 111122223333\nsso_role_name = Admin\n"
      "[profile proc]\ncredential_process = /bin/true\n"
      "[profile role]\nrole_arn = arn:aws:iam::111122223333:role/deploy\n"
      "source_profile = keys\n");
  credentials("[keys]\naws_access_key_id = K\naws_secret_access_key = s\n");
  struct Case {
    LoadOptions options;
    Environment extra;
    std::string source;
  } cases[] = {
      {{"", "", callerKeys}, {}, "the given access keys"},
      {{}, {{"AWS_ACCESS_KEY_ID", "E"}, {"AWS_SECRET_ACCESS_KEY", "e"}}, "environment variables"},
      {{"", "keys", std::nullopt}, {}, "profile \"keys\" (access keys)"},
      {{"", "sso", std::nullopt}, {}, "profile \"sso\" (IAM Identity Center)"},
      {{"", "proc", std::nullopt}, {}, "profile \"proc\" (credential_process)"},
      {{"", "role", std::nullopt},
       {},
       "profile \"keys\" (access keys), assuming role arn:aws:iam::111122223333:role/deploy"},
      {{}, {}, "none"},
  };
  for (const Case& c : cases) {
    Environment saved = env;
    env.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(load(c.options).credentialSource, c.source);
    env = saved;
  }
}

TEST_F(AWSConfig, RegionAndProfileSettings) {
  config("[profile work]\nregion = us-east-2\n");
  EXPECT_EQ(load({"", "work", callerKeys}).region, "us-east-2");
  EXPECT_EQ(load({"ap-south-1", "work", callerKeys}).region, "ap-south-1");
  env["AWS_PROFILE"] = "work";
  ResolvedConfig fromEnv = load();
  EXPECT_EQ(fromEnv.profile, "work");
  EXPECT_EQ(fromEnv.region, "us-east-2");
  env["AWS_REGION"] = "sa-east-1";
  EXPECT_EQ(load().region, "sa-east-1");
}

TEST_F(AWSConfig, NoRegionAnywhereIsLeftEmpty) {
  credentials("[default]\naws_access_key_id = A\naws_secret_access_key = s\n");
  ResolvedConfig resolved = load();
  EXPECT_EQ(resolved.region, "");
  EXPECT_EQ(resolved.profile, "default");
}

TEST_F(AWSConfig, NamedProfileMustExist) {
  config("[profile work]\nregion = us-east-2\n[work-ish]\nregion = x\n");
  EXPECT_EQ(errorOf([&] {
              load({"", "missing", callerKeys});
            }),
            "failed to get shared config profile, missing");
  EXPECT_EQ(errorOf([&] {
              load({"", "work-ish", std::nullopt});
            }),
            "failed to get shared config profile, work-ish");
  env["AWS_PROFILE"] = "gone";
  EXPECT_EQ(errorOf([&] { load(); }), "failed to get shared config profile, gone");
  env["AWS_PROFILE"] = "default";
  EXPECT_EQ(errorOf([&] { load(); }), "failed to get shared config profile, default");
}

TEST_F(AWSConfig, NothingConfiguredFailsOnlyWhenCredentialsAreNeeded) {
  ResolvedConfig resolved = load();  // no files at all, no profile named
  EXPECT_EQ(errorOf([&] { resolved.credentials(Context()); }),
            "no AWS credentials found: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or "
            "configure a profile in ~/.aws");
  config("[profile bare]\nregion = eu-west-1\n");
  EXPECT_EQ(errorOf([&] {
              fetch({"", "bare", std::nullopt});
            }),
            "profile \"bare\" holds no credentials");
}

TEST_F(AWSConfig, FilesFromTheEnvironment) {
  std::string configPath = home.write("elsewhere/config", "[profile alt]\nregion = eu-north-1\n");
  std::string credentialsPath = home.write(
      "elsewhere/credentials", "[alt]\naws_access_key_id = ALTKEY\naws_secret_access_key = s\n");
  env["AWS_CONFIG_FILE"] = configPath;
  env["AWS_SHARED_CREDENTIALS_FILE"] = credentialsPath;
  ResolvedConfig resolved = load({"", "alt", std::nullopt});
  EXPECT_EQ(resolved.region, "eu-north-1");
  EXPECT_EQ(resolved.credentials(Context()).accessKeyID, "ALTKEY");
}

TEST_F(AWSConfig, CredentialsFileWinsOverConfigForTheSameProfile) {
  config(
      "[profile p]\naws_access_key_id = FROMCONFIG\naws_secret_access_key = c\n"
      "aws_session_token = config-token\n");
  credentials("[p]\naws_access_key_id = FROMCREDS\naws_secret_access_key = k\n");
  Credentials got = fetch({"", "p", std::nullopt});
  EXPECT_EQ(got.accessKeyID, "FROMCREDS");
  EXPECT_EQ(got.secretAccessKey, "k");
  EXPECT_EQ(got.sessionToken, "config-token") << "keys merge one by one";
}

TEST_F(AWSConfig, CredentialProcessProfiles) {
  config(
      "[profile proc]\n"
      "credential_process = printf '{\"Version\":1,\"AccessKeyId\":\"PROCKEY\","
      "\"SecretAccessKey\":\"proc-secret\"}'\n"
      "[profile broken]\n"
      "credential_process = echo 'not signed in' >&2; exit 2\n");
  EXPECT_EQ(fetch({"", "proc", std::nullopt}).accessKeyID, "PROCKEY");
  ResolvedConfig broken = load({"", "broken", std::nullopt});  // the command runs later
  EXPECT_EQ(
      errorOf([&] { broken.credentials(Context()); }),
      "credential_process of profile \"broken\": command exited with status 2: not signed in");
}

TEST_F(AWSConfig, HalfAKeyPairIsAnErrorThatHidesTheKey) {
  credentials("[half]\naws_access_key_id = AKIAHALF\n");
  EXPECT_EQ(errorOf([&] {
              load({"", "half", std::nullopt});
            }),
            "profile \"half\" sets only one of aws_access_key_id and aws_secret_access_key");
  env["AWS_SECRET_ACCESS_KEY"] = "s3cret";
  EXPECT_EQ(errorOf([&] { load(); }),
            "the environment sets only one of AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY");
}

TEST_F(AWSConfig, EndpointsFollowTheProfile) {
  config("[profile local]\nendpoint_url = http://127.0.0.1:9\n");
  ResolvedConfig resolved = load({"eu-west-1", "local", callerKeys});
  EXPECT_EQ(resolved.endpoints.url("ec2", resolved.region), "http://127.0.0.1:9");
  env["AWS_ENDPOINT_URL_EC2"] = "http://127.0.0.1:10";
  EXPECT_EQ(load({"eu-west-1", "local", callerKeys}).endpoints.url("ec2", "eu-west-1"),
            "http://127.0.0.1:10");
}

}  // namespace
}  // namespace vorn::aws::testing
