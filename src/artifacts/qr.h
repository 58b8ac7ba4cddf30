// QR codes as text: a link becomes a module matrix (libqrencode, error
// correction level M), and the matrix becomes lines of Unicode half blocks
// that a phone can scan from the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct QRMatrix {
  int size = 0;               // modules per side, quiet zone excluded
  std::vector<bool> modules;  // row by row; true is a dark module

  bool dark(int x, int y) const { return modules[static_cast<std::size_t>(y * size + x)]; }
};

enum class QRLevel { low, medium };  // L and M: 7 % and 15 % may be lost

// Encodes `text` at `level` in the smallest version that holds it. Throws
// Error when the text does not fit into any version.
QRMatrix EncodeQR(std::string_view text, QRLevel level = QRLevel::medium);

// Two module rows per line: a dark module is ink ("█", "▀", "▄"), a light
// one a space, inside a light quiet zone of `quietZone` modules on every
// side, the standard's 4 unless told. Every line has the same width and
// ends with "\n".
std::string HalfBlockText(const QRMatrix& matrix, int quietZone = 4);

// HalfBlockText(EncodeQR(text)) when that has at most `maxLines` lines;
// otherwise the smaller code at level L inside a quiet zone of 2 modules,
// which phone cameras still read from a screen, whose error rate is low.
// Throws as EncodeQR.
std::string FittingQRText(std::string_view text, int maxLines);

}  // namespace vorn
