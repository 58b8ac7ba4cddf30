#include "cli/creds_all.h"

#include <iostream>

#include <fmt/ostream.h>

#include "artifacts/all_servers.h"
#include "artifacts/cdn_clients.h"
#include "artifacts/links.h"
#include "base/error.h"
#include "base/terminal_text.h"

namespace vorn {

namespace {

void printLinks(const Deployment& server, QRCodes codes) {
  ClientParams p = taggedParams(server);
  fmt::print(std::cout, "==> {}  {}  ({})\n\n", server.ID, terminalSafe(p.IP),
             terminalSafe(server.Region));
  if (p.hasCdnRoute()) {
    CdnClientLinks cdn = cdnClientLinks(p, server.ID);
    fmt::print(std::cout, "SUBSCRIPTION URL:\n{}\n\nSING-BOX IMPORT LINK:\n{}\n\n",
               cdn.subscriptionURL, cdn.importLink);
  }
  fmt::print(std::cout, "PHONE:\n{}\n\nLAPTOP:\n{}\n\nHYSTERIA2:\n{}\n", phoneLink(p),
             laptopLink(p), hysteria2Link(p));
  if (p.hasXHTTP()) fmt::print(std::cout, "\nXHTTP:\n{}\n", xhttpLink(p));
  if (p.hasCdnRoute()) fmt::print(std::cout, "\nCDN:\n{}\n", cdnLink(p));
  if (p.hasCdnXHTTP()) fmt::print(std::cout, "\nCDN XHTTP:\n{}\n", cdnXHTTPLink(p));
  printQRCodes(std::cout, p, server.ID, codes);
  std::cout << "\n";
}

}  // namespace

void printAllCredentials(const std::string& outDir, QRCodes codes) {
  AllServers chosen = chooseAllServers(ListDeployments());
  for (const AllServers::LeftOut& record : chosen.leftOut) {
    fmt::print(std::cerr, "note: deployment {} left out: {}\n", terminalSafe(record.id),
               record.why);
  }
  if (chosen.included.empty()) throw Error("no local record has an address yet");
  for (const Deployment& server : chosen.included) printLinks(server, codes);
  std::cout.flush();
  std::string path = WriteAllServersFile(chosen.included, outDir);
  fmt::print(std::cout, "  sing-box-all  {}  ({} servers, each falling over to the others)\n", path,
             chosen.included.size());
}

}  // namespace vorn
