// A QR code drawn black on white whatever the terminal's colours, centred;
// when the window is too small for all of it, it says how big it must be
// rather than show a part no phone can read.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/tk/widget.h"

namespace vorn {

class QRView : public tk::Widget {
 public:
  // Throws Error when `text` does not fit into a QR code. Esc or Enter runs
  // `back`. `pageRows`: the rows the page shows besides this view.
  QRView(std::string_view text, int pageRows, std::function<void()> back);

  bool handleKey(const tk::Key& key) override;

 protected:
  void drawContent(tk::Canvas& canvas, const tk::Rect& inner) override;

 private:
  std::vector<std::string> lines_;
  int width_ = 0;  // cells of every line
  int pageRows_;
  std::function<void()> back_;
};

// The message shown when the code does not fit: the smallest window (in
// columns and rows) that shows it, given the cells around the code.
std::string qrTooSmallText(int codeWidth, int codeHeight, int extraColumns, int extraRows);

}  // namespace vorn
