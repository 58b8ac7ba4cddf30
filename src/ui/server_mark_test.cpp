#include "ui/server_mark.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

ListedServer server(std::string region, std::string deployment, std::string instance) {
  ManagedInstance m;
  m.DeploymentID = std::move(deployment);
  m.InstanceID = std::move(instance);
  return {std::move(region), std::move(m)};
}

const std::vector<ListedServer> before = {
    server("eu-west-1", "aaaa0001", "i-01"), server("eu-west-1", "bbbb0002", "i-02"),
    server("eu-west-1", "", "i-03"), server("eu-west-1", "dddd0004", "i-04")};

TEST(ServerMark, TheHighlightFollowsItsServerOrFallsOnANeighbour) {
  struct Case {
    const char* what;
    std::size_t marked;  // in `before`, listed as "eu-west-1"
    std::vector<ListedServer> after;
    std::string listing;
    std::size_t expected;
  };
  std::vector<Case> cases = {
      {"a new server listed before it",
       1,
       {server("eu-west-1", "eeee0005", "i-05"), before[0], before[1], before[3]},
       "eu-west-1",
       2},
      {"one without a deployment ID, by instance", 2, before, "eu-west-1", 2},
      {"another instance of its deployment",
       1,
       {before[0], server("eu-west-1", "bbbb0002", "i-09"), before[3]},
       "eu-west-1",
       1},
      {"every region, where it is still listed",
       3,
       {server("ap-east-1", "ffff0006", "i-06"), before[0], before[3]},
       "",
       2},
      {"the same instance ID in another region is another server",
       1,
       {server("us-east-1", "", "i-02"), server("us-east-1", "", "i-07")},
       "",
       0},
      {"gone: the one after it takes its place",
       1,
       {before[0], before[2], before[3]},
       "eu-west-1",
       1},
      {"gone as the last: the new last", 3, {before[0], before[1]}, "eu-west-1", 1},
      {"gone from another listing: the first",
       3,
       {server("ap-east-1", "", "i-06"), server("ap-east-1", "", "i-08")},
       "ap-east-1",
       0},
  };
  for (const Case& c : cases) {
    std::optional<ServerMark> mark = markOf(before, c.marked, "eu-west-1");
    EXPECT_EQ(markedIndex(c.after, mark, c.listing), c.expected) << c.what;
  }
  EXPECT_EQ(markedIndex(before, std::nullopt, "eu-west-1"), 0u) << "nothing marked yet";
}

}  // namespace
}  // namespace vorn
