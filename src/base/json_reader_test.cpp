#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/error.h"

namespace vorn {
namespace {

struct Sample {
  std::string name;
  bool flag = false;
  Timestamp when;
};

Sample read(std::string_view text) {
  Sample s;
  JsonRecordReader()
      .text("name", s.name)
      .boolean("flag", s.flag)
      .time("when", s.when)
      .readDocument(text);
  return s;
}

std::string readError(std::string_view text) {
  try {
    read(text);
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

TEST(JsonRecordReader, FillsFieldsAsGoDoes) {
  Sample s = read(R"({"NAME": "folded", "extra": [1, {"x": 2}], "flag": true, "name": "exact",
                      "when": "2024-05-06T07:08:09Z"})");
  EXPECT_EQ(s.name, "exact");  // the later member wins
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.when, (Timestamp{1714979289, 0, 0}));

  Sample empty = read(R"({"name": null, "flag": null, "when": null})");
  EXPECT_EQ(empty.name, "");
  EXPECT_FALSE(empty.flag);
  EXPECT_TRUE(empty.when.isZero());
  EXPECT_EQ(read("null").name, "");
}

TEST(JsonRecordReader, RejectsMembersOfTheWrongType) {
  EXPECT_EQ(readError(R"({"name": 5})"),
            "json: cannot unmarshal number into field name of type string");
  EXPECT_EQ(readError(R"({"Flag": "yes"})"),
            "json: cannot unmarshal string into field flag of type bool");
  EXPECT_EQ(readError(R"({"when": 1})"),
            "json: cannot unmarshal number into field when of type time");
  EXPECT_EQ(readError(R"({"when": "yesterday"})"), "when: not an RFC 3339 time");
  EXPECT_EQ(readError(R"(["name"])"), "json: cannot unmarshal array into record of type object");
}

TEST(JsonRecordReader, ReadsNumbersAsFloat64) {
  double lat = 7;
  JsonRecordReader().number("lat", lat).readDocument(R"({"Lat": -0.5e1})");
  EXPECT_EQ(lat, -5.0);
  JsonRecordReader().number("lat", lat).readDocument(R"({"lat": null})");
  EXPECT_EQ(lat, -5.0);
  auto errorOfNumber = [](std::string_view text) {
    double value = 0;
    try {
      JsonRecordReader().number("lat", value).readDocument(text);
    } catch (const Error& e) {
      return e.message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(errorOfNumber(R"({"lat": "37.5"})"),
            "json: cannot unmarshal string into field lat of type float64");
  EXPECT_EQ(errorOfNumber(R"({"lat": 1e999})"),
            "json: cannot unmarshal number 1e999 into field lat of type float64");
  EXPECT_EQ(errorOfNumber(R"({"lat": 01})"), "invalid character '1' after object key:value pair");
}

TEST(JsonRecordReader, ReadsWholeNumbersAsInt64) {
  std::optional<std::int64_t> bytes;
  JsonRecordReader().integer("bytes", bytes).readDocument(R"({"other": 1})");
  EXPECT_EQ(bytes, std::nullopt);
  // Past 2^53, where a float64 would round.
  JsonRecordReader().integer("bytes", bytes).readDocument(R"({"bytes": 9007199254740993})");
  EXPECT_EQ(bytes, 9007199254740993);
  JsonRecordReader().integer("bytes", bytes).readDocument(R"({"bytes": null})");
  EXPECT_EQ(bytes, 9007199254740993);
  for (const char* literal : {"1.5", "1e3", "9223372036854775808"}) {
    SCOPED_TRACE(literal);
    try {
      JsonRecordReader()
          .integer("bytes", bytes)
          .readDocument(fmt::format(R"({{"bytes": {}}})", literal));
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(
          e.message(),
          fmt::format("json: cannot unmarshal number {} into field bytes of type int64", literal));
    }
  }
}

TEST(JsonRecordReader, ReportsSyntaxErrorsWithoutQuotingTheText) {
  EXPECT_EQ(readError(R"({"name": "hunter2-secret)"), "unexpected end of JSON input");
  EXPECT_EQ(readError(R"({"other": [1, {"x": tru}], "name": "x"})"),
            "invalid character '}' in literal true (expecting 'e')");
  EXPECT_EQ(readError("{} trailing"), "invalid character 't' after top-level value");
}

}  // namespace
}  // namespace vorn
