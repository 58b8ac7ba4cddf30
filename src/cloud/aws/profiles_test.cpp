#include "cloud/aws/profiles.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

namespace vorn::aws {
namespace {

TEST(SharedConfig, MergesTheTwoFilesAsTheSDKsDo) {
  SharedConfig config = mergeSharedConfig(parseConfigFile("[default]\n"
                                                          "region = from-plain-default\n"
                                                          "[profile default]\n"
                                                          "region = us-east-1\n"
                                                          "[profile work]\n"
                                                          "region = eu-west-1\n"
                                                          "aws_access_key_id = CONFIGKEY\n"
                                                          "[stray]\n"
                                                          "region = nowhere\n"
                                                          "[sso-session corp]\n"
                                                          "sso_region = eu-central-1\n"
                                                          "[services local]\n"
                                                          "ec2 =\n"
                                                          "  endpoint_url = http://x\n"),
                                          parseConfigFile("[work]\n"
                                                          "aws_access_key_id = CREDKEY\n"
                                                          "[profile ignored]\n"
                                                          "region = x\n"
                                                          "[solo]\n"
                                                          "aws_access_key_id = SOLO\n"));
  EXPECT_EQ(config.profile("default")->value("region"), "us-east-1");
  EXPECT_EQ(config.profile("work")->value("region"), "eu-west-1");
  EXPECT_EQ(config.profile("work")->value("aws_access_key_id"), "CREDKEY");
  EXPECT_EQ(config.profile("solo")->value("aws_access_key_id"), "SOLO");
  EXPECT_EQ(config.profile("stray"), nullptr) << "[x] in the config file is not a profile";
  EXPECT_EQ(config.profile("ignored"), nullptr) << "[profile x] in credentials is not either";
  EXPECT_EQ(config.profile("profile ignored"), nullptr);
  EXPECT_EQ(config.ssoSessions.at("corp").value("sso_region"), "eu-central-1");
  EXPECT_EQ(config.services.at("local").nested.at("ec2").at("endpoint_url"), "http://x");
}

TEST(SharedConfig, PlainDefaultCountsWhenAlone) {
  SharedConfig config = mergeSharedConfig(parseConfigFile("[default]\nregion = ap-south-1\n"), {});
  EXPECT_EQ(config.profile("default")->value("region"), "ap-south-1");
}

TEST(SharedConfig, FileLocations) {
  EXPECT_EQ(sharedConfigFiles({{"HOME", "/home/u"}}).configPath, "/home/u/.aws/config");
  EXPECT_EQ(sharedConfigFiles({{"HOME", "/home/u"}}).credentialsPath, "/home/u/.aws/credentials");
  SharedConfigFiles overridden = sharedConfigFiles({{"HOME", "/home/u"},
                                                    {"AWS_CONFIG_FILE", "/etc/aws-config"},
                                                    {"AWS_SHARED_CREDENTIALS_FILE", "~/creds"}});
  EXPECT_EQ(overridden.configPath, "/etc/aws-config");
  EXPECT_EQ(overridden.credentialsPath, "/home/u/creds");
}

TEST(SharedConfig, MissingFilesAreEmptyButUnreadableOnesFail) {
  vorn::testing::TempDir dir;
  std::string credentials = dir.write("credentials", "[default]\naws_access_key_id = A\n");
  SharedConfig config = loadSharedConfig({dir.path() + "/no-such-file", credentials});
  EXPECT_NE(config.profile("default"), nullptr);
  EXPECT_TRUE(loadSharedConfig({"", dir.path() + "/missing/dir/credentials"}).profiles.empty());

  try {
    loadSharedConfig({dir.path(), credentials});  // a directory cannot be read as a file
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), dir.path() + " is not a regular file");
  }
}

TEST(ProfileChoice, CallerThenEnvironmentThenDefault) {
  using From = ProfileChoice::From;
  struct Case {
    std::string explicitProfile;
    Environment env;
    std::string name;
    From from;
  } cases[] = {
      {"work", {{"AWS_PROFILE", "env"}}, "work", From::caller},
      {"", {{"AWS_PROFILE", "env"}, {"AWS_DEFAULT_PROFILE", "old"}}, "env", From::environment},
      {"", {{"AWS_PROFILE", ""}, {"AWS_DEFAULT_PROFILE", "old"}}, "old", From::environment},
      {"", {}, "default", From::fallback},
  };
  for (const Case& c : cases) {
    ProfileChoice choice = chooseProfile(c.explicitProfile, c.env);
    EXPECT_EQ(choice.name, c.name);
    EXPECT_EQ(choice.from, c.from) << c.name;
  }
}

TEST(RegionResolution, ExplicitThenEnvironmentThenProfile) {
  ConfigSection profile;
  profile.values["region"] = "from-profile";
  Environment both{{"AWS_REGION", "from-region"}, {"AWS_DEFAULT_REGION", "from-default"}};
  EXPECT_EQ(resolveRegion("explicit", both, &profile), "explicit");
  EXPECT_EQ(resolveRegion("", both, &profile), "from-region");
  EXPECT_EQ(resolveRegion("", {{"AWS_DEFAULT_REGION", "from-default"}}, &profile), "from-default");
  EXPECT_EQ(resolveRegion("", {{"AWS_REGION", ""}}, &profile), "from-profile");
  EXPECT_EQ(resolveRegion("", {}, nullptr), "");
}

TEST(MaxAttempts, EnvironmentThenProfileThenFallback) {
  ConfigSection profile;
  profile.values["max_attempts"] = "5";
  EXPECT_EQ(resolveMaxAttempts({{"AWS_MAX_ATTEMPTS", "2"}}, &profile, 3), 2);
  EXPECT_EQ(resolveMaxAttempts({{"AWS_MAX_ATTEMPTS", ""}}, &profile, 3), 5);
  EXPECT_EQ(resolveMaxAttempts({}, nullptr, 3), 3);
  EXPECT_EQ(resolveMaxAttempts({{"AWS_MAX_ATTEMPTS", "1"}}, nullptr, 3), 1);
}

TEST(MaxAttempts, RefusesWhatTheSDKsRefuse) {
  ConfigSection profile;
  for (const char* bad : {"0", "-1", "two", "3x", " 3", "99999999999"}) {
    EXPECT_EQ(
        vorn::testing::errorOf([&] {
          resolveMaxAttempts({{"AWS_MAX_ATTEMPTS", bad}}, nullptr, 3);
        }),
        fmt::format("AWS_MAX_ATTEMPTS must be a whole number of at least 1, got \"{}\"", bad));
  }
  profile.values["max_attempts"] = "0";
  EXPECT_EQ(vorn::testing::errorOf([&] { resolveMaxAttempts({}, &profile, 3); }),
            "max_attempts must be a whole number of at least 1, got \"0\"");
}

}  // namespace
}  // namespace vorn::aws
