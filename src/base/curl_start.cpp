#include "base/curl_start.h"

#include <curl/curl.h>

#include <mutex>

#include "base/error.h"

namespace vorn {

void startCurl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw Error("libcurl failed to start");
  });
}

}  // namespace vorn
