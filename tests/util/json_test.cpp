#include "util/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tally {
namespace {

TEST(JsonNumberWrite, WritesCardNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {42.0, "42"},
      {-3.0, "-3"},
      {-0.0, "0"},
      {12.0, "12"},
      {12.5, "12.5"},
      {0.5, "0.5"},
      {12.34, "12.34"},
      {8999999999999999.0, "8999999999999999"},
      // From 9e15 on, integral values take the float form.
      {9e15, "9000000000000000.0"},
      {1e16, "1e16"},
      {-1.5e17, "-1.5e17"},
      {1e-7, "1e-7"},
      {0.0001, "0.0001"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    json_number_write(c.value, out);
    EXPECT_EQ(out, c.text) << "value " << c.value;
    if (std::isfinite(c.value)) {
      // Whatever the form, the text reads back as the same double.
      EXPECT_EQ(json::parse(out).get<double>(), c.value) << out;
    }
  }
}

TEST(JsonParse, IsStrictAndNeverThrows) {
  EXPECT_TRUE(json_parse(" {\"a\":1} \n"));
  EXPECT_TRUE(json_parse("[1,2]"));
  EXPECT_TRUE(json_parse("3"));
  EXPECT_FALSE(json_parse(""));
  EXPECT_FALSE(json_parse("{\"a\":1} x"));
  EXPECT_FALSE(json_parse("{\"a\":1,}"));
  EXPECT_FALSE(json_parse("// c\n{}"));
  EXPECT_FALSE(json_parse("\"\xff\""));
}

// Arrays and objects nested `depth` deep around a number, optionally inside an object member.
std::string nested(int depth, bool objects = false) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += objects ? "{\"k\":" : "[";
  text += "1";
  for (int i = 0; i < depth; ++i) text += objects ? "}" : "]";
  return text;
}

TEST(JsonParse, RefusesNestingPastTheLimit) {
  EXPECT_TRUE(json_parse(nested(kJsonDepthLimit)));
  EXPECT_TRUE(json_parse(nested(kJsonDepthLimit, true)));
  EXPECT_FALSE(json_parse(nested(kJsonDepthLimit + 1)));
  EXPECT_FALSE(json_parse(nested(kJsonDepthLimit + 1, true)));
  // A 200 KB text nested 100,000 deep is refused, not parsed into a value whose copy would
  // overflow the stack.
  const std::string deep = nested(100000);
  ASSERT_GE(deep.size(), 200000u);
  EXPECT_FALSE(json_parse(deep));
  // Brackets inside strings, escaped quotes included, are text, not nesting.
  const std::string brackets(1000, '[');
  auto quoted = json_parse("{\"a\":\"\\\"" + brackets + "\",\"b\":[1]}");
  ASSERT_TRUE(quoted);
  EXPECT_EQ((*quoted)["a"], "\"" + brackets);
}

TEST(JsonDump, ReplacesInvalidUtf8InsteadOfThrowing) {
  json v = {{"k", std::string("a\xff"
                              "b")}};
  EXPECT_EQ(json_dump(v),
            "{\"k\":\"a\xEF\xBF\xBD"
            "b\"}");
  std::string out;
  json_write_string(out, "q\"\n\xC3");
  EXPECT_EQ(out, "\"q\\\"\\n\xEF\xBF\xBD\"");
}

TEST(JsonInt64, AcceptsOnlyWholeNumbersThatFit) {
  EXPECT_EQ(json_int64(json::parse("9223372036854775807")), INT64_MAX);
  EXPECT_EQ(json_int64(json::parse("-5")), -5);
  EXPECT_FALSE(json_int64(json::parse("9223372036854775808")));
  EXPECT_FALSE(json_int64(json::parse("1.0")));
  EXPECT_FALSE(json_int64(json::parse("\"1\"")));
}

TEST(StripBoms, RemovesEveryLeadingMark) {
  EXPECT_EQ(strip_boms("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "{}");
  EXPECT_EQ(strip_boms("{}\xEF\xBB\xBF"), "{}\xEF\xBB\xBF");
}

}  // namespace
}  // namespace tally
