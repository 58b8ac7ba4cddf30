// The share links as QR codes, for importing a deployment into a phone app
// by scanning the screen.
#pragma once

#include <iosfwd>
#include <string_view>

#include "artifacts/links.h"

namespace vorn {

inline constexpr const char* qrFlagHelp =
    "also print the share links as QR codes for a phone to scan";

enum class QRCodes {
  off,
  plain,    // dark modules as ink: right on a light background
  painted,  // black on white whatever the terminal's colours
};

// What `--qr` means for standard output: painted on a terminal, where a
// dark theme would otherwise invert the codes; plain text elsewhere.
QRCodes qrCodesForStdout(bool wanted);

// Writes the phone, laptop and Hysteria 2 links as QR codes, each under its
// label; for a server with a CDN route, the subscription URL and the
// sing-box import link (naming the profile `deploymentID`) before them, each
// fitting an 80 x 24 terminal, and after them the XHTTP link and the CDN
// links, for a server with them. Writes nothing
// when `codes` is off. Throws Error.
void printQRCodes(std::ostream& out, const ClientParams& p, std::string_view deploymentID,
                  QRCodes codes);

}  // namespace vorn
