// Which row of a new listing of servers to highlight: the server that the
// last listing highlighted, wherever it is now. Every action on the list
// lists the servers again, and a highlight back on the first row would aim
// the next key at another server.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cloud/session.h"

namespace vorn {

struct ListedServer {
  std::string region;
  ManagedInstance instance;
};

struct ServerMark {
  std::string region;
  std::string instanceID;
  std::string deploymentID;
  std::string listing;    // what the list showed (see markOf)
  std::size_t index = 0;  // and its place there
};

// `listing` names what the list shows: its region, or "" for every region.
ServerMark markOf(const std::vector<ListedServer>& rows, std::size_t index,
                  const std::string& listing);

// The place in `rows` (not empty) to highlight: the marked instance, else
// another instance of its deployment, else, in the listing it was marked
// in, the server now at its place (the next one, or the last); else the
// first.
std::size_t markedIndex(const std::vector<ListedServer>& rows,
                        const std::optional<ServerMark>& mark, const std::string& listing);

}  // namespace vorn
