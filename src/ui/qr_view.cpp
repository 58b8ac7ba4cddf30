#include "ui/qr_view.h"

#include <fmt/format.h>

#include "artifacts/qr.h"
#include "ui/tk/cell_width.h"

namespace vorn {

namespace {

// Dark modules as black ink on a white ground, as a phone expects.
constexpr tk::Style codeStyle{tk::Color::Black, tk::Color::White};

}  // namespace

QRView::QRView(std::string_view text, int pageRows, std::function<void()> back)
    : pageRows_(pageRows), back_(std::move(back)) {
  std::string code = HalfBlockText(EncodeQR(text));
  for (std::size_t start = 0, end; (end = code.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines_.push_back(code.substr(start, end - start));
  }
  if (!lines_.empty()) width_ = tk::textWidth(lines_.front());
}

bool QRView::handleKey(const tk::Key& key) {
  if (key.code != tk::Key::Enter && key.code != tk::Key::Esc) return false;
  back_();
  return true;
}

void QRView::drawContent(tk::Canvas& canvas, const tk::Rect& inner) {
  int height = static_cast<int>(lines_.size());
  if (width_ > inner.width || height > inner.height) {
    tk::Rect whole = rect();
    std::string message = qrTooSmallText(width_, height, whole.width - inner.width,
                                         whole.height - inner.height + pageRows_);
    canvas.print(inner.x, inner.y + inner.height / 2, message, tk::Style{}, inner.width);
    return;
  }
  int x = inner.x + (inner.width - width_) / 2;
  int y = inner.y + (inner.height - height) / 2;
  for (int row = 0; row < height; ++row) canvas.print(x, y + row, lines_[row], codeStyle);
}

std::string qrTooSmallText(int codeWidth, int codeHeight, int extraColumns, int extraRows) {
  return fmt::format(" Make the window at least {} x {} to show the code.",
                     codeWidth + extraColumns, codeHeight + extraRows);
}

}  // namespace vorn
