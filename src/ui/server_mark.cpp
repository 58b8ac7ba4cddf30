#include "ui/server_mark.h"

#include <algorithm>

namespace vorn {

namespace {

template <typename Matches>
std::optional<std::size_t> find(const std::vector<ListedServer>& rows, Matches matches) {
  auto found = std::find_if(rows.begin(), rows.end(), matches);
  if (found == rows.end()) return std::nullopt;
  return static_cast<std::size_t>(found - rows.begin());
}

}  // namespace

ServerMark markOf(const std::vector<ListedServer>& rows, std::size_t index,
                  const std::string& listing) {
  const ListedServer& row = rows.at(index);
  return {.region = row.region,
          .instanceID = row.instance.InstanceID,
          .deploymentID = row.instance.DeploymentID,
          .listing = listing,
          .index = index};
}

std::size_t markedIndex(const std::vector<ListedServer>& rows,
                        const std::optional<ServerMark>& mark, const std::string& listing) {
  if (!mark || rows.empty()) return 0;
  if (auto same = find(rows, [&](const ListedServer& row) {
        return row.region == mark->region && row.instance.InstanceID == mark->instanceID;
      })) {
    return *same;
  }
  if (auto sibling = find(rows, [&](const ListedServer& row) {
        return !mark->deploymentID.empty() && row.region == mark->region &&
               row.instance.DeploymentID == mark->deploymentID;
      })) {
    return *sibling;
  }
  if (mark->listing != listing) return 0;
  return std::min(mark->index, rows.size() - 1);
}

}  // namespace vorn
