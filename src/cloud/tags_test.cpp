#include "cloud/tags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn {

bool operator==(const Tag& a, const Tag& b) { return a.Key == b.Key && a.Value == b.Value; }

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

TEST(Tags, SpecCarriesTheFourTagsInOrder) {
  // 2026-03-01T09:05:07.9Z: the fraction is dropped, not rounded.
  auto when = system_clock::time_point(seconds(1772355907)) + std::chrono::milliseconds(900);
  TagSpecification spec = tagSpec("security-group", "0a1b2c3d", "vorn-0a1b2c3d", when);
  EXPECT_EQ(spec.ResourceType, "security-group");
  EXPECT_THAT(spec.Tags,
              ::testing::ElementsAre(Tag{"Name", "vorn-0a1b2c3d"}, Tag{"ManagedBy", "vorn"},
                                     Tag{"VornDeploymentId", "0a1b2c3d"},
                                     Tag{"CreatedAt", "2026-03-01T09:05:07Z"}));
  EXPECT_EQ(resourceName("0a1b2c3d"), "vorn-0a1b2c3d");
}

TEST(Tags, CreatedAtFollowsTheClock) {
  auto when = system_clock::time_point(seconds(1772355907));
  EXPECT_NE(tagSpec("volume", "x", "vorn-x", when).Tags[3].Value,
            tagSpec("volume", "x", "vorn-x", when + seconds(1)).Tags[3].Value);
}

TEST(Tags, ManagedByValuesAreExact) {
  EXPECT_TRUE(isOurManagedByValue("vorn"));
  EXPECT_TRUE(isOurManagedByValue("quillbox"));
  for (const char* other : {"Vorn", "VORN", "Quillbox", "vorn ", "", "other"}) {
    EXPECT_FALSE(isOurManagedByValue(other)) << other;
  }
  EXPECT_TRUE(hasManagedTag({{"Name", "x"}, {"ManagedBy", "quillbox"}}));
  EXPECT_FALSE(hasManagedTag({{"managedby", "vorn"}, {"ManagedBy", "Vorn"}}));
}

TEST(Tags, DeploymentIDPrefersTheCurrentKey) {
  struct Case {
    std::vector<Tag> tags;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"VornDeploymentId", "aaaa0001"}}, "aaaa0001"},
      {{{"QuillboxDeploymentId", "bbbb0001"}}, "bbbb0001"},
      {{{"QuillboxDeploymentId", "bbbb0001"}, {"VornDeploymentId", "aaaa0001"}}, "aaaa0001"},
      {{{"VornDeploymentId", "aaaa0001"}, {"QuillboxDeploymentId", "bbbb0001"}}, "aaaa0001"},
      {{{"QuillboxDeploymentId", "b1"}, {"QuillboxDeploymentId", "b2"}}, "b2"},
      {{{"VornDeploymentId", "a1"}, {"VornDeploymentId", "a2"}}, "a1"},
      {{{"VornDeploymentId", ""}, {"QuillboxDeploymentId", "b1"}}, ""},
      {{{"vorndeploymentid", "a1"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(deploymentIDFromTags(c.tags), c.want);
}

}  // namespace
}  // namespace vorn
