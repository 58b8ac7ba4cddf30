#include "cli/qr_codes.h"

#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>

#include "artifacts/qr.h"

namespace vorn {

namespace {

// Black ink on a white ground, then back to the terminal's own colours.
constexpr std::string_view paint = "\x1b[30;47m";
constexpr std::string_view unpaint = "\x1b[0m";

void printCode(std::ostream& out, const std::string& link, QRCodes codes) {
  std::string text = HalfBlockText(EncodeQR(link));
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

void printQRCodes(std::ostream& out, const ClientParams& p, QRCodes codes) {
  if (codes == QRCodes::off) return;
  const std::string rule(50, '-');
  out << '\n' << rule << "\nQR CODES  - scan to import into a phone app\n" << rule << '\n';
  struct Labelled {
    const char* label;
    std::string link;
  };
  for (const Labelled& code : {Labelled{"PHONE", phoneLink(p)}, Labelled{"LAPTOP", laptopLink(p)},
                               Labelled{"HYSTERIA2", hysteria2Link(p)}}) {
    out << '\n' << code.label << ":\n";
    printCode(out, code.link, codes);
  }
}

}  // namespace vorn
