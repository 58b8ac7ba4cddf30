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

  // Draws the encoded text whole beneath the code too, cut into rows of the
  // view's exact width with nothing else on them, so that selecting those
  // rows copies it. A window too small for both shows the smaller code of
  // FittingQRText beneath it, or that code alone, before it asks for room.
  QRView& showTextBeneath();
  // A few short lines beside the code, on its right, where they fit.
  QRView& setAside(std::vector<std::string> lines);

  bool handleKey(const tk::Key& key) override;

 protected:
  void drawContent(tk::Canvas& canvas, const tk::Rect& inner) override;

 private:
  void drawTooSmall(tk::Canvas& canvas, const tk::Rect& inner, std::string_view beneath);
  // A code as lines of equal width.
  struct Code {
    std::vector<std::string> lines;
    int width = 0;
    int height() const { return static_cast<int>(lines.size()); }
  };
  static Code codeOf(const std::string& text);

  Code standard_;
  Code compact_;      // the same at level L in a narrower quiet zone
  std::string text_;  // what the code holds, made safe to show
  bool textBeneath_ = false;
  std::vector<std::string> aside_;
  int pageRows_;
  std::function<void()> back_;
};

// The message shown when the code does not fit: the smallest window (in
// columns and rows) that shows it, given the cells around the code.
std::string qrTooSmallText(int codeWidth, int codeHeight, int extraColumns, int extraRows);

}  // namespace vorn
