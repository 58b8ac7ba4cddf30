#include "artifacts/qr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <qrencode.h>

#include "base/error.h"

namespace vorn {

QRMatrix EncodeQR(std::string_view text, QRLevel level) {
  std::string copy(text);  // libqrencode needs a terminated string
  QRecLevel ecLevel = level == QRLevel::low ? QR_ECLEVEL_L : QR_ECLEVEL_M;
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(copy.c_str(), 0, ecLevel, QR_MODE_8, 1), QRcode_free);
  if (!code) {
    if (errno == ERANGE) throw errorf("encode QR code: {} bytes do not fit", text.size());
    throw errorf("encode QR code: {}", std::strerror(errno));
  }
  QRMatrix matrix;
  matrix.size = code->width;
  std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  matrix.modules.reserve(count);
  for (std::size_t i = 0; i < count; ++i) matrix.modules.push_back(code->data[i] & 1);
  return matrix;
}

std::string HalfBlockText(const QRMatrix& m, int quietZone) {
  auto darkAt = [&](int x, int y) {  // in quiet-zone coordinates
    x -= quietZone;
    y -= quietZone;
    return x >= 0 && y >= 0 && x < m.size && y < m.size && m.dark(x, y);
  };
  int side = m.size + 2 * quietZone;
  std::string text;
  for (int y = 0; y < side; y += 2) {
    for (int x = 0; x < side; ++x) {
      bool top = darkAt(x, y);
      bool bottom = darkAt(x, y + 1);
      text += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
    }
    text += '\n';
  }
  return text;
}

std::string FittingQRText(std::string_view text, int maxLines) {
  std::string standard = HalfBlockText(EncodeQR(text));
  if (std::count(standard.begin(), standard.end(), '\n') <= maxLines) return standard;
  return HalfBlockText(EncodeQR(text, QRLevel::low), 2);
}

}  // namespace vorn
