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

// Encodes `text` at level M in the smallest version that holds it. Throws
// Error when the text does not fit into any version.
QRMatrix EncodeQR(std::string_view text);

// Two module rows per line: a dark module is ink ("█", "▀", "▄"), a light
// one a space, inside a light quiet zone of 4 modules on every side. Every
// line has the same width and ends with "\n".
std::string HalfBlockText(const QRMatrix& matrix);

}  // namespace vorn
