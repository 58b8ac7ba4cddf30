#include "base/json_scanner.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn {
namespace {

// Skips one whole document; the error message, or "" when it is valid.
std::string check(std::string_view text) {
  try {
    JsonScanner in(text);
    in.skipValue();
    in.finish();
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

TEST(JsonScanner, AcceptsValidDocuments) {
  for (const char* text : {
           "{}",
           "[]",
           " \t\r\n{ } ",
           "null",
           "true",
           "false",
           "0",
           "-0.5e+10",
           "1E3",
           "\"\"",
           R"({"a": [1, 2.5, {"b": null}, [], {}], "c": {"d": [true, false, "x\"y"]}})",
           R"([[[[[[]]]]], {"": ""}])",
       }) {
    EXPECT_EQ(check(text), "") << text;
  }
}

TEST(JsonScanner, RejectsWhatGoRejectsWithGoMessages) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  ", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {R"({"a":1)", "unexpected end of JSON input"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[,1]", "invalid character ',' looking for beginning of value"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {"nul", "unexpected end of JSON input"},
      {"nulL", "invalid character 'L' in literal null (expecting 'l')"},
      {"01", "invalid character '1' after top-level value"},
      {"-", "unexpected end of JSON input"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
      {"'x'", "invalid character '\\'' looking for beginning of value"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\u12G4")", R"(invalid character 'G' in \u hexadecimal character escape)"},
      {"{} {}", "invalid character '{' after top-level value"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.text), c.message) << c.text;
  EXPECT_EQ(check(std::string(20000, '[')), "exceeded max depth");
}

TEST(JsonScanner, DecodesStringsAsGoDoes) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u003c\u00e9\u65e5")", "<\u00e9\u65e5"},
      {R"("\ud83d\ude00")", "\U0001F600"},
      {R"("\ud83d")", "\ufffd"},
      {R"("\ud83dx")", "\ufffdx"},
      {R"("\ud83d\u0041")", "\ufffdA"},
      {R"("\ude00")", "\ufffd"},
      {"\"caf\xc3\xa9 \xff\xc3\"", "caf\u00e9 \ufffd\ufffd"},
      {"\"-----BEGIN-----\\nQUJD\\n\"", "-----BEGIN-----\nQUJD\n"},
  };
  for (const auto& c : cases) {
    JsonScanner in(c.text);
    EXPECT_EQ(in.readString(), c.want) << c.text;
    in.finish();
  }
}

TEST(JsonScanner, WalksObjectMembers) {
  JsonScanner in(R"( {"a": "x", "b": {"c": [1]}, "d": true} )");
  ASSERT_EQ(in.peek(), JsonScanner::Kind::object);
  in.beginObject();
  std::string key;
  ASSERT_TRUE(in.nextMember(key));
  EXPECT_EQ(key, "a");
  EXPECT_EQ(in.readString(), "x");
  ASSERT_TRUE(in.nextMember(key));
  EXPECT_EQ(key, "b");
  in.skipValue();
  ASSERT_TRUE(in.nextMember(key));
  EXPECT_EQ(key, "d");
  EXPECT_TRUE(in.readBoolean());
  EXPECT_FALSE(in.nextMember(key));
  in.finish();
}

}  // namespace
}  // namespace vorn
