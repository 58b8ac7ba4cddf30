#include "cloud/aws/config_file.h"

#include <gtest/gtest.h>

namespace vorn::aws {
namespace {

TEST(ConfigFile, ReadsTheDialectOfTheAWSCLI) {
  ConfigSections sections = parseConfigFile(
      "\xEF\xBB\xBF"
      "orphan = ignored\n"
      "# a comment\n"
      "; another\n"
      "[default]\r\n"
      "region = eu-west-1   \r\n"
      "Output=json\n"
      "\n"
      "[ profile   work ]  # note\n"
      "role_arn : arn:aws:iam::1:role/x\n"
      "credential_process = /bin/tool --name a#b ; trailing comment\n"
      "\t# indented comment\n"
      "s3 =\n"
      "  max_concurrency = 4\n"
      "\n"
      "  addressing_style = path # kept\n"
      "note = first\n"
      "  second\n"
      "not a property line\n"
      "[sso-session corp]\n"
      "sso_start_url = https://corp.awsapps.com/start\n"
      "[profile work]\n"
      "region = us-east-2\n"
      "s3 = plain\n");

  ASSERT_EQ(sections.size(), 3u);
  const ConfigSection& defaults = sections.at("default");
  EXPECT_EQ(defaults.value("region"), "eu-west-1");
  EXPECT_EQ(defaults.value("output"), "json");
  EXPECT_FALSE(defaults.has("orphan"));

  const ConfigSection& work = sections.at("profile work");
  EXPECT_EQ(work.value("role_arn"), "arn:aws:iam::1:role/x");
  EXPECT_EQ(work.value("credential_process"), "/bin/tool --name a#b");
  EXPECT_EQ(work.value("note"), "first\nsecond");
  EXPECT_EQ(work.value("region"), "us-east-2") << "a repeated header merges, later keys win";
  EXPECT_EQ(work.value("s3"), "plain") << "a later plain value replaces the sub-section";
  EXPECT_FALSE(work.nested.contains("s3"));
  EXPECT_FALSE(work.has("not a property line"));

  EXPECT_EQ(sections.at("sso-session corp").value("sso_start_url"),
            "https://corp.awsapps.com/start");
}

TEST(ConfigFile, NestedSubSections) {
  ConfigSections sections = parseConfigFile(
      "[services local]\n"
      "ec2 =\n"
      "  endpoint_url = http://127.0.0.1:4566\n"
      "  Region = x ; comments stay in nested values\n"
      "ssm=\n"
      "\tendpoint_url=http://127.0.0.1:4567\n"
      "  not nested\n");
  const ConfigSection& local = sections.at("services local");
  EXPECT_EQ(local.value("ec2"), "");
  EXPECT_EQ(local.nested.at("ec2").at("endpoint_url"), "http://127.0.0.1:4566");
  EXPECT_EQ(local.nested.at("ec2").at("region"), "x ; comments stay in nested values");
  EXPECT_EQ(local.nested.at("ssm").size(), 1u);
  EXPECT_EQ(local.nested.at("ssm").at("endpoint_url"), "http://127.0.0.1:4567");
}

TEST(ConfigFile, EmptyAndHeaderOnlyInputs) {
  EXPECT_TRUE(parseConfigFile("").empty());
  EXPECT_TRUE(parseConfigFile("\n\n# only comments\n").empty());
  ConfigSections sections = parseConfigFile("[default]");
  ASSERT_TRUE(sections.contains("default"));
  EXPECT_TRUE(sections.at("default").values.empty());
  EXPECT_FALSE(parseConfigFile("[broken\nkey = v\n").contains("broken"));
}

}  // namespace
}  // namespace vorn::aws
