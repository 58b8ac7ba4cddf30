// libcurl's process-wide start-up, shared by every part that makes transfers.
#pragma once

namespace vorn {

// Starts libcurl once per process, before the first transfer; safe from any
// thread. Throws Error when libcurl cannot start (a later call tries again).
void startCurl();

}  // namespace vorn
