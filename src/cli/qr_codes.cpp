#include "cli/qr_codes.h"

#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "artifacts/cdn_clients.h"
#include "artifacts/qr.h"

namespace vorn {

namespace {

// Black ink on a white ground, then back to the terminal's own colours.
constexpr std::string_view paint = "\x1b[30;47m";
constexpr std::string_view unpaint = "\x1b[0m";

// A code with its label fits a terminal of 24 lines.
constexpr int screenCodeLines = 23;

void printCode(std::ostream& out, const std::string& text, QRCodes codes) {
  if (codes != QRCodes::painted) {
    out << text;
    return;
  }
  std::string_view rest = text;
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
       rest.remove_prefix(end + 1)) {
    out << paint << rest.substr(0, end) << unpaint << '\n';
  }
}

}  // namespace

QRCodes qrCodesForStdout(bool wanted) {
  if (!wanted) return QRCodes::off;
  return isatty(STDOUT_FILENO) ? QRCodes::painted : QRCodes::plain;
}

void printQRCodes(std::ostream& out, const ClientParams& p, std::string_view deploymentID,
                  QRCodes codes) {
  if (codes == QRCodes::off) return;
  const std::string rule(50, '-');
  out << '\n' << rule << "\nQR CODES  - scan to import into a phone app\n" << rule << '\n';
  struct Labelled {
    const char* label;
    std::string text;
  };
  std::vector<Labelled> labelled;
  if (p.hasCdnRoute()) {
    // What a phone imports once comes first, each code small enough to scan
    // from any terminal.
    CdnClientLinks cdn = cdnClientLinks(p, deploymentID);
    labelled.push_back({"SUBSCRIPTION", FittingQRText(cdn.subscriptionURL, screenCodeLines)});
    labelled.push_back({"SING-BOX IMPORT LINK", FittingQRText(cdn.importLink, screenCodeLines)});
  }
  labelled.push_back({"PHONE", HalfBlockText(EncodeQR(phoneLink(p)))});
  labelled.push_back({"LAPTOP", HalfBlockText(EncodeQR(laptopLink(p)))});
  labelled.push_back({"HYSTERIA2", HalfBlockText(EncodeQR(hysteria2Link(p)))});
  if (p.hasXHTTP()) labelled.push_back({"XHTTP", HalfBlockText(EncodeQR(xhttpLink(p)))});
  if (p.hasCdnRoute()) labelled.push_back({"CDN", HalfBlockText(EncodeQR(cdnLink(p)))});
  if (p.hasCdnXHTTP()) {
    labelled.push_back({"CDN XHTTP", HalfBlockText(EncodeQR(cdnXHTTPLink(p)))});
  }
  for (const Labelled& code : labelled) {
    out << '\n' << code.label << ":\n";
    printCode(out, code.text, codes);
  }
}

}  // namespace vorn
