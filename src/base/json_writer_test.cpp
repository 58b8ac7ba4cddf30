#include "base/json_writer.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(JsonQuote, EscapesAsGoEncodingJSON) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\", R"("say \"hi\" \\")"},
      {"<a href=x>&amp;</a>", R"("\u003ca href=x\u003e\u0026amp;\u003c/a\u003e")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\u00e9 \u65e5\U0001F600", "\"caf\u00e9 \u65e5\U0001F600\""},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"a\xff"
       "b\xc3",
       R"("a\ufffdb\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate, byte by byte
      {"-----BEGIN X-----\nAB/+=\n", R"("-----BEGIN X-----\nAB/+=\n")"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonQuote(c.in), c.want) << c.in;
}

TEST(MarshalIndent, LaysOutRecordsInFieldOrderAndMapsSorted) {
  auto record = JsonValue::record()
                    .add("zeta", "first")
                    .add("alpha", JsonValue::object().add("b", 2).add("B", true).add("a", -1))
                    .add("list", JsonValue::array({"x", "y"}))
                    .add("empty_list", JsonValue::array())
                    .add("empty_map", JsonValue::object())
                    .add("empty_record", JsonValue::record())
                    .add("nothing", nullptr)
                    .add("nested", JsonValue::array().push(JsonValue::record().add("k", false)));
  EXPECT_EQ(marshalIndent(record), R"({
  "zeta": "first",
  "alpha": {
    "B": true,
    "a": -1,
    "b": 2
  },
  "list": [
    "x",
    "y"
  ],
  "empty_list": [],
  "empty_map": {},
  "empty_record": {},
  "nothing": null,
  "nested": [
    {
      "k": false
    }
  ]
})");
}

TEST(MarshalIndent, WritesScalarsWithoutNewline) {
  EXPECT_EQ(marshalIndent(JsonValue()), "null");
  EXPECT_EQ(marshalIndent(JsonValue(1080)), "1080");
  EXPECT_EQ(marshalIndent(JsonValue("a&b")), R"("a\u0026b")");
}

TEST(MarshalIndent, ObjectsReplaceRepeatedKeysAndSortByByte) {
  auto object = JsonValue::object().add("k", 1).add("\xc3\xa9", 3).add("k", 2).add("_", 0);
  EXPECT_EQ(marshalIndent(object), "{\n  \"_\": 0,\n  \"k\": 2,\n  \"\xc3\xa9\": 3\n}");
}

TEST(JsonValue, OmitsWhatGoCountsAsEmpty) {
  auto record = JsonValue::record()
                    .addUnlessEmpty("text", "")
                    .addUnlessEmpty("zero", 0)
                    .addUnlessEmpty("no", false)
                    .addUnlessEmpty("null", nullptr)
                    .addUnlessEmpty("list", JsonValue::array())
                    .addUnlessEmpty("map", JsonValue::object())
                    .addUnlessEmpty("record", JsonValue::record())
                    .addUnlessEmpty("kept", " ");
  EXPECT_EQ(marshalIndent(record), "{\n  \"record\": {},\n  \"kept\": \" \"\n}");
}

}  // namespace
}  // namespace vorn
