#include "artifacts/qr.h"

#include <gtest/gtest.h>

#include "artifacts/links.h"
#include "artifacts/test_fixture.h"
#include "base/error.h"
#include "support/error_of.h"

namespace vorn {
namespace {

TEST(HalfBlockText, PairsRowsInsideAQuietZone) {
  // 3x3: a dark top row, a dark centre, a dark bottom-left corner. With the
  // quiet zone the side is 11 modules: 6 lines, the last one's lower half
  // light padding. Module rows 4 and 5 share a line, so does row 6 with 7.
  QRMatrix m{3, {true, true, true, false, true, false, true, false, false}};
  std::string blank(11, ' ');
  std::string expected = blank + "\n" + blank + "\n" +
                         "    ▀█▀    \n"
                         "    ▀      \n" +
                         blank + "\n" + blank + "\n";
  EXPECT_EQ(HalfBlockText(m), expected);
}

TEST(EncodeQR, FitsEveryLinkAndRefusesWhatCannotFit) {
  Deployment d = testing::fixtureDeployment();
  EXPECT_EQ(EncodeQR("hello").size, 21);  // version 1
  // The largest link: Hysteria 2 with a cover domain of the longest length
  // a host name may have.
  ClientParams longSNI = d.Params();
  longSNI.SNI = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') +
                "." + std::string(61, 'd');
  QRMatrix largest = EncodeQR(hysteria2Link(longSNI));
  EXPECT_GT(largest.size, EncodeQR(hysteria2Link(d.Params())).size);
  EXPECT_LE(largest.size, 177);
  EXPECT_EQ(largest.modules.size(), static_cast<std::size_t>(largest.size * largest.size));

  EXPECT_EQ(testing::errorOf([] { EncodeQR(std::string(3000, 'x')); }),
            "encode QR code: 3000 bytes do not fit");
}

}  // namespace
}  // namespace vorn
