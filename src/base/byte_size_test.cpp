#include "base/byte_size.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn {
namespace {

TEST(ByteSize, ParsesDecimalAndBinaryUnitsWithACapitalB) {
  struct Case {
    const char* text;
    std::int64_t bytes;
  } cases[] = {
      {"100GB", 100'000'000'000},
      {"1TB", 1'000'000'000'000},
      {"500GiB", 500LL << 30},
      {"2TiB", 2LL << 40},
      {"1gB", 1'000'000'000},
      {"3GIB", 3LL << 30},
      {"0GB", 0},
      {"8388607TiB", 8388607LL << 40},  // the largest that fits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseByteSize(c.text), c.bytes);
  }
}

TEST(ByteSize, RefusesWhatIsNotAWholeCountAndAUnit) {
  const std::string wanted =
      "want a whole number and GB, TB, GiB or TiB, such as 100GB, 1TB or 500GiB";
  for (const char* text :
       {"", "100", "GB", "1.5TB", "-1GB", "+1GB", "100 GB", "100MB", "100GBs", "1 TB", "1e3GB"}) {
    SCOPED_TRACE(text);
    try {
      parseByteSize(text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), wanted);
    }
  }
  // A lower-case b is a bit, not a byte.
  for (const char* text : {"1Gb", "1gb", "2Tb", "500Gib", "3gib", "1tib"}) {
    SCOPED_TRACE(text);
    try {
      parseByteSize(text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "a lower-case b means bits: write the size in bytes, with a capital B (GB, TB, "
                "GiB or TiB)");
    }
  }
  EXPECT_THROW(parseByteSize("8388608TiB"), Error);
  EXPECT_THROW(parseByteSize("99999999999999999999GB"), Error);
}

TEST(ByteSize, FormatsExactSizesSoThatTheyReadBack) {
  for (const char* text : {"100GB", "1TB", "500GiB", "2TiB", "1500GB", "1GiB"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(formatByteSize(parseByteSize(text)), text);
  }
  EXPECT_EQ(formatByteSize(parseByteSize("1000GB")), "1TB");
  EXPECT_EQ(formatByteSize(parseByteSize("1024GiB")), "1TiB");
}

TEST(ByteSize, FormatsOtherCountsCutToTwoDecimals) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {1'239'999'999, "1.23GB"},
      {999'999'999, "999.99MB"},
      {1'500'000'000'000, "1500GB"},
      {1'234'567'890'123, "1.23TB"},
      {17, "17B"},
      {0, "0B"},
      {1'000, "1.00kB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatByteSize(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace vorn
