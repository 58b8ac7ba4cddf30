// `vorn creds --all`: every server's links, and one sing-box file for all of
// them, from the local records alone.
#pragma once

#include <string>

#include "cli/qr_codes.h"

namespace vorn {

// Prints each server's links (and codes), notes on standard error the
// records left out, and writes sing-box-all.json into `outDir` (the state
// directory when empty). Throws "no local record has an address yet" when
// no server can go into the file, and WriteAllServersFile's errors.
void printAllCredentials(const std::string& outDir, QRCodes codes);

}  // namespace vorn
