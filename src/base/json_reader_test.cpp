#include "base/json_reader.h"

#include <gtest/gtest.h>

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

std::string errorOf(std::string_view text) {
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
  EXPECT_EQ(errorOf(R"({"name": 5})"),
            "json: cannot unmarshal number into field name of type string");
  EXPECT_EQ(errorOf(R"({"Flag": "yes"})"),
            "json: cannot unmarshal string into field flag of type bool");
  EXPECT_EQ(errorOf(R"({"when": 1})"),
            "json: cannot unmarshal number into field when of type time");
  EXPECT_EQ(errorOf(R"({"when": "yesterday"})"), "when: not an RFC 3339 time");
  EXPECT_EQ(errorOf(R"(["name"])"), "json: cannot unmarshal array into record of type object");
}

TEST(JsonRecordReader, ReportsSyntaxErrorsWithoutQuotingTheText) {
  EXPECT_EQ(errorOf(R"({"name": "hunter2-secret)"), "unexpected end of JSON input");
  EXPECT_EQ(errorOf(R"({"other": [1, {"x": tru}], "name": "x"})"),
            "invalid character '}' in literal true (expecting 'e')");
  EXPECT_EQ(errorOf("{} trailing"), "invalid character 't' after top-level value");
}

}  // namespace
}  // namespace vorn
