#include "ui/tk/modal.h"

#include <gtest/gtest.h>

#include "ui/tk/test_render.h"

namespace vorn::tk {
namespace {

struct Dialog {
  std::shared_ptr<Modal> modal = std::make_shared<Modal>();
  std::vector<std::pair<int, std::string>> picks;
  Dialog() {
    modal->setText("Terminate?\n\n[red]no undo[-]").addButtons({"Terminate", "Cancel"});
    modal->setDoneFunc([this](int i, const std::string& l) { picks.emplace_back(i, l); });
  }
};

TEST(Modal, CentredBoxWithCentredParagraphsAndButtons) {
  Dialog d;
  Canvas canvas = renderCanvas(*d.modal, 40, 11);
  EXPECT_EQ(canvas.text(),
            "\n"
            "\n"
            "     ┌───────────────────────────┐\n"
            "     │        Terminate?         │\n"
            "     │                           │\n"
            "     │          no undo          │\n"
            "     │                           │\n"
            "     │   Terminate      Cancel   │\n"
            "     └───────────────────────────┘\n"
            "\n"
            "\n");
  EXPECT_EQ(canvas.at(17, 5).style.fg, Color::Red);
}

TEST(Modal, AParagraphIsCentredAsABlockSoAlignedLinesStayAligned) {
  Modal modal;
  modal.setText("Launch a proxy server?\n\nRegion:   eu-west-1\nDisk:     30 GiB");
  EXPECT_EQ(renderCanvas(modal, 30, 7).text(),
            "  ┌────────────────────────┐\n"
            "  │ Launch a proxy server? │\n"
            "  │                        │\n"
            "  │  Region:   eu-west-1   │\n"
            "  │  Disk:     30 GiB      │\n"
            "  └────────────────────────┘\n"
            "\n");
}

TEST(Modal, TextTallerThanTheScreenScrollsAndTheButtonsStayInSight) {
  Modal modal;
  std::string text = "Something went wrong:\n";
  for (int i = 1; i <= 30; ++i) text += "\nline " + std::to_string(i);
  modal.setText(text).addButtons({"OK"});
  std::string screen = renderCanvas(modal, 30, 10).text();
  EXPECT_NE(screen.find("Something went wrong:"), std::string::npos);
  EXPECT_NE(screen.find("line 4 "), std::string::npos);
  EXPECT_EQ(screen.find("line 5 "), std::string::npos);
  EXPECT_NE(screen.find("OK"), std::string::npos);
  EXPECT_NE(screen.find("▼"), std::string::npos);
  EXPECT_EQ(screen.find("▲"), std::string::npos);

  modal.handleKey(key(Key::End));
  screen = renderCanvas(modal, 30, 10).text();
  EXPECT_NE(screen.find("line 30"), std::string::npos);
  EXPECT_EQ(screen.find("line 24 "), std::string::npos);
  EXPECT_NE(screen.find("OK"), std::string::npos);
  EXPECT_NE(screen.find("▲"), std::string::npos);
  EXPECT_EQ(screen.find("▼"), std::string::npos);

  modal.handleMouse(Mouse{Mouse::WheelUp, 0, 0});
  modal.handleKey(key(Key::PageUp));
  screen = renderCanvas(modal, 30, 10).text();
  EXPECT_NE(screen.find("line 18 "), std::string::npos);
  EXPECT_EQ(screen.find("line 17 "), std::string::npos);
}

TEST(Modal, KeysAndClicksPickAndEscGivesMinusOne) {
  Dialog d;
  render(*d.modal, 40, 11);
  d.modal->handleKey(key(Key::Enter));
  d.modal->handleKey(key(Key::Right));
  d.modal->handleKey(key(Key::Enter));
  d.modal->handleKey(key(Key::Tab));  // wraps to the first
  d.modal->handleKey(key(Key::Esc));
  d.modal->handleMouse(Mouse{Mouse::LeftClick, 28, 7});
  d.modal->handleMouse(Mouse{Mouse::LeftClick, 1, 1});  // outside: nothing
  EXPECT_EQ(d.picks, (std::vector<std::pair<int, std::string>>{
                         {0, "Terminate"}, {1, "Cancel"}, {-1, ""}, {1, "Cancel"}}));
}

TEST(Modal, TheFocusedButtonIsTheOneEnterPicks) {
  Dialog d;
  d.modal->setFocusedButton(1);
  d.modal->handleKey(key(Key::Enter));
  d.modal->handleKey(key(Key::Left));
  d.modal->handleKey(key(Key::Enter));
  EXPECT_EQ(d.picks, (std::vector<std::pair<int, std::string>>{{1, "Cancel"}, {0, "Terminate"}}));
}

TEST(Modal, LongTextWrapsWithinTheScreen) {
  Modal modal;
  modal.setText(std::string(100, 'x') + " end").addButtons({"OK"});
  Canvas canvas = renderCanvas(modal, 30, 10);
  for (int y = 0; y < 10; ++y) EXPECT_LE(canvas.row(y).size(), 30u * 3);
  EXPECT_NE(canvas.text().find("end"), std::string::npos);
}

}  // namespace
}  // namespace vorn::tk
