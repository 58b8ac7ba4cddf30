#include "ui/qr_view.h"

#include <gtest/gtest.h>

#include "artifacts/qr.h"
#include "ui/tk/cell_width.h"

namespace vorn {
namespace {

const std::string link = "vless://6f1d3c2a-8b4e-4f7a-9c0d-1e2f3a4b5c6d@203.0.113.7:443?x=y#phone";

TEST(QRView, DrawsTheWholeCodeBlackOnWhiteOrSaysHowBigTheWindowMustBe) {
  std::string code = HalfBlockText(EncodeQR(link));
  int codeRows = static_cast<int>(std::count(code.begin(), code.end(), '\n'));
  int codeColumns = tk::textWidth(code.substr(0, code.find('\n')));
  bool backed = false;
  QRView view(link, 1, [&] { backed = true; });
  view.setBorder(true);

  tk::Canvas roomy(100, 60);
  view.setRect({0, 0, 100, 59});
  view.draw(roomy);
  int top = (57 - codeRows) / 2 + 1;
  int left = (98 - codeColumns) / 2 + 1;
  EXPECT_EQ(roomy.at(left, top).style.fg, tk::Color::Black);
  EXPECT_EQ(roomy.at(left, top).style.bg, tk::Color::White);
  EXPECT_EQ(roomy.at(left + codeColumns - 1, top + codeRows - 1).style.bg, tk::Color::White);
  EXPECT_NE(roomy.at(left + codeColumns, top).style.bg, tk::Color::White);

  // Where only the smaller code fits, it is drawn; where neither does, the
  // window must grow to what the smaller one takes.
  std::string compact = FittingQRText(link, 0);
  int compactRows = static_cast<int>(std::count(compact.begin(), compact.end(), '\n'));
  int compactColumns = tk::textWidth(compact.substr(0, compact.find('\n')));
  ASSERT_LT(compactRows, codeRows);
  tk::Canvas snug(compactColumns + 2, compactRows + 3);
  view.setRect({0, 0, compactColumns + 2, compactRows + 2});
  view.draw(snug);
  EXPECT_EQ(snug.at(1, 1).style.bg, tk::Color::White);
  EXPECT_EQ(snug.at(compactColumns, compactRows).style.bg, tk::Color::White);

  tk::Canvas small(80, compactRows + 2);
  view.setRect({0, 0, 80, compactRows + 1});
  view.draw(small);
  std::string wanted = " Make the window at least " + std::to_string(compactColumns + 2) + " x " +
                       std::to_string(compactRows + 3) + " to show the code.";
  EXPECT_NE(small.text().find(wanted), std::string::npos) << small.text();

  EXPECT_FALSE(view.handleKey(tk::Key{tk::Key::Rune, U'x'}));
  EXPECT_TRUE(view.handleKey(tk::Key{tk::Key::Esc}));
  EXPECT_TRUE(backed);
}

}  // namespace
}  // namespace vorn
