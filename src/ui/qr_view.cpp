#include "ui/qr_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "artifacts/qr.h"
#include "base/terminal_text.h"
#include "ui/tk/cell_width.h"

namespace vorn {

namespace {

// Dark modules as black ink on a white ground, as a phone expects.
constexpr tk::Style codeStyle{tk::Color::Black, tk::Color::White};
// Cells between the code and the lines beside it.
constexpr int asideGap = 2;

// Rows that `text`, a link and so ASCII, takes cut at `width` cells.
int rowsOf(std::string_view text, int width) {
  int cells = static_cast<int>(text.size());
  return width <= 0 || cells == 0 ? 0 : (cells + width - 1) / width;
}

}  // namespace

QRView::Code QRView::codeOf(const std::string& text) {
  Code code;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    code.lines.push_back(text.substr(start, end - start));
  }
  if (!code.lines.empty()) code.width = tk::textWidth(code.lines.front());
  return code;
}

QRView::QRView(std::string_view text, int pageRows, std::function<void()> back)
    : standard_(codeOf(HalfBlockText(EncodeQR(text)))),
      compact_(codeOf(FittingQRText(text, 0))),
      pageRows_(pageRows),
      back_(std::move(back)) {
  text_ = terminalSafe(text);
}

QRView& QRView::showTextBeneath() {
  textBeneath_ = true;
  return *this;
}

QRView& QRView::setAside(std::vector<std::string> lines) {
  aside_ = std::move(lines);
  return *this;
}

bool QRView::handleKey(const tk::Key& key) {
  if (key.code != tk::Key::Enter && key.code != tk::Key::Esc) return false;
  back_();
  return true;
}

void QRView::drawContent(tk::Canvas& canvas, const tk::Rect& inner) {
  std::string_view beneath = textBeneath_ ? std::string_view(text_) : std::string_view();
  auto fits = [&inner](const Code& code, std::string_view text) {
    return code.width <= inner.width && code.height() + rowsOf(text, inner.width) <= inner.height;
  };
  // The standard code first; the smaller one, then without the text, before
  // the window is too small.
  const Code* code = &standard_;
  if (!fits(standard_, beneath)) code = &compact_;
  if (!fits(compact_, beneath) && fits(compact_, {})) beneath = {};
  if (!fits(*code, beneath)) {
    drawTooSmall(canvas, inner, beneath);
    return;
  }
  int height = code->height();
  int textRows = rowsOf(beneath, inner.width);
  int asideWidth = 0;
  for (const std::string& line : aside_) asideWidth = std::max(asideWidth, tk::textWidth(line));
  bool asideFits = asideWidth > 0 && code->width + asideGap + asideWidth <= inner.width;
  int blockWidth = asideFits ? code->width + asideGap + asideWidth : code->width;
  int x = inner.x + (inner.width - blockWidth) / 2;
  int y = inner.y + (inner.height - height - textRows) / 2;
  for (int row = 0; row < height; ++row) canvas.print(x, y + row, code->lines[row], codeStyle);
  if (asideFits) {
    for (std::size_t row = 0; row < aside_.size() && static_cast<int>(row) < height; ++row) {
      canvas.print(x + code->width + asideGap, y + static_cast<int>(row), aside_[row], tk::Style{});
    }
  }
  std::string_view rest = beneath;
  for (int row = 0; row < textRows; ++row) {
    std::string_view cut = rest.substr(0, static_cast<std::size_t>(inner.width));
    canvas.print(inner.x, y + height + row, cut, tk::Style{});
    rest.remove_prefix(cut.size());
  }
}

void QRView::drawTooSmall(tk::Canvas& canvas, const tk::Rect& inner, std::string_view beneath) {
  tk::Rect whole = rect();
  // The narrowest window that holds the smaller code holds the text in the most rows.
  std::string message =
      qrTooSmallText(compact_.width, compact_.height() + rowsOf(beneath, compact_.width),
                     whole.width - inner.width, whole.height - inner.height + pageRows_);
  int y = inner.y + inner.height / 2;
  canvas.print(inner.x, y, message, tk::Style{}, inner.width);
  // The keys of the page stay in sight.
  for (std::size_t row = 0; row < aside_.size(); ++row) {
    canvas.print(inner.x + 1, y + 2 + static_cast<int>(row), aside_[row], tk::Style{},
                 inner.width - 1);
  }
}

std::string qrTooSmallText(int codeWidth, int codeHeight, int extraColumns, int extraRows) {
  return fmt::format(" Make the window at least {} x {} to show the code.",
                     codeWidth + extraColumns, codeHeight + extraRows);
}

}  // namespace vorn
