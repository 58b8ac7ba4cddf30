#include "artifacts/credentials_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "artifacts/test_fixture.h"

namespace vorn {
namespace {

using nlohmann::json;

TEST(CredentialsJSON, UTCTimesNullsAndNoServerSecrets) {
  Deployment d = testing::fixtureDeployment();
  d.CreatedAt = Timestamp{1714979289, 120000000, 7200};  // written with +02:00
  d.InstanceType.clear();
  std::string text = CredentialsJSON(d.Params(), d, std::nullopt);
  json doc = json::parse(text);
  EXPECT_EQ(doc["launched_at"], "2024-05-06T07:08:09Z");
  EXPECT_TRUE(doc["expires_at"].is_null());
  EXPECT_TRUE(doc["instance_type"].is_null());
  EXPECT_TRUE(doc["files"].is_null());
  EXPECT_EQ(doc["links"]["hysteria2"], hysteria2Link(d.Params()));
  for (const std::string& serverOnly : {d.Secrets->RealityPrivateKey, std::string("PRIVATE KEY")}) {
    EXPECT_EQ(text.find(serverOnly), std::string::npos) << serverOnly;
  }

  d.ExpiresAt = Timestamp{1800000000};
  doc = json::parse(CredentialsJSON(d.Params(), d, ArtifactPaths{"/o/c.txt", "/o/s.json"}));
  EXPECT_EQ(doc["expires_at"], "2027-01-15T08:00:00Z");
  EXPECT_EQ(doc["files"], json({{"credentials", "/o/c.txt"}, {"sing_box", "/o/s.json"}}));
}

}  // namespace
}  // namespace vorn
