#include "launch/all_servers_refresh.h"

#include "artifacts/all_servers.h"
#include "base/error.h"

namespace vorn {

void refreshAllServers(const Progress& progress) {
  try {
    if (std::optional<std::string> done = RefreshAllServersFile()) progress.emit("{}", *done);
  } catch (const Error& e) {
    progress.emit("warning: {}", e.message());
  }
}

}  // namespace vorn
