/*
 * Tests the text helpers applied to server answers: error codes taken from the first usable
 * candidate field, summaries of an answer's keys, keeping ASCII word characters, token checks and
 * label cleaning. Each table goes through one function, and a failing case names its input.
 */
#include "core/answer_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace tally {
namespace {

// Parse failures are reported and turn into a null json, so one bad entry cannot stop the rest of
// a table.
json parse(std::string_view text) {
  auto value = json_parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json());
}

TEST(ApiErrorCode, FirstCandidateThatIsATextOrNumberDecides) {
  struct Case {
    const char* body;
    const char* code;
  };
  // A candidate decides as soon as it is a text or number, even when cleaning leaves nothing.
  // Cleaning keeps word characters only, so "rate-limit!" becomes ratelimit and -2013 becomes
  // 2013. The result is capped at 40 characters, as the last case shows.
  const Case cases[] = {
      {R"({"error":{"code":"rate-limit!"}})", "ratelimit"},
      {R"({"error":{"code":"##"},"code":7})", ""},
      {R"({"error":{"code":null,"type":"invalid_request_error"}})", "invalid_request_error"},
      {R"({"error":"plain text","code":1004})", "1004"},
      {R"({"error":{"code":[1]},"base_resp":{"status_code":-2013}})", "2013"},
      {R"({"error":{"code":2.5}})", "25"},
      {R"({"code":"x"})", "x"},
      {R"({"message":"nothing here"})", ""},
      {R"([{"code":"x"}])", ""},
      {"null", ""},
      {R"({"code":"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ"})",
       "abcdefghijklmnopqrstuvwxyz0123456789ABCD"},
  };
  for (const auto& c : cases) EXPECT_EQ(api_error_code(parse(c.body)), c.code) << c.body;
}

TEST(JsonFieldsDescribe, DescribesKeysAndOneLevelDown) {
  struct Case {
    const char* body;
    const char* text;
  };
  // Nested keys are listed only for object values and for arrays whose first element is an object,
  // so "a":[] and "b":[1] add nothing after the slash.
  const Case cases[] = {
      {R"({"data":[{"b":1,"a":2}],"x":{"y":1}})", "data,x / data[0]: a,b"},
      {R"({"data":{"usage":1,"limit_remaining":2,"limit":3}})",
       "data / data: limit,limit_remaining,usage"},
      {R"({"a":[],"b":[1],"c":{"z":1,"y":2}})", "a,b,c / c: y,z"},
      {R"({"a":1,"b":"x"})", "a,b"},
      // Keys are sorted after they lose their other characters.
      {R"({"-b":{"k-1":1},"a":1})", "a,b / b: k1"},
      {"[1,2]", "none"},
      {"\"text\"", "none"},
      {"{}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_fields_describe(parse(c.body)), c.text) << c.body;
}

TEST(JsonKeyList, KeysOfAnObject) {
  EXPECT_EQ(json_key_list(parse(R"({"b":1,"a-1":{"x":2}})")), "a1,b");
  EXPECT_EQ(json_key_list(parse("{}")), "");
  EXPECT_EQ(json_key_list(parse("[1]")), "none");
  EXPECT_EQ(json_key_list(parse("null")), "none");
}

TEST(TextKeepWordChars, KeepsAsciiWordCharactersUpToTheLimit) {
  // The accented letter and punctuation are dropped. Only kept characters count toward the limit.
  EXPECT_EQ(text_keep_word_chars("a-b_c é9!", 40), "ab_c9");
  EXPECT_EQ(text_keep_word_chars("a-b_c é9!", 3), "ab_");
  EXPECT_EQ(text_keep_word_chars("###", 40), "");
  EXPECT_EQ(text_keep_word_chars("abc", 0), "");
}

TEST(TokenTextValid, LengthWhiteSpaceAndControlCharacters) {
  EXPECT_TRUE(token_text_valid("sk-abc_123.XYZ"));
  EXPECT_TRUE(token_text_valid(std::string(512, 'a')));
  EXPECT_TRUE(token_text_valid("a\u200Bb"));  // zero-width space is not white space
  EXPECT_FALSE(token_text_valid(std::string(513, 'a')));
  EXPECT_FALSE(token_text_valid(""));
  // Unicode spaces and separators count as white space, and C1 controls such as U+009F and U+0085
  // count as control characters, so each of these fails.
  for (const char* bad : {"ab cd", "ab\tcd", "ab\n", "a\u00A0b", "a\u2028b", "a\u0085b", "a\u3000b",
                          "a\x7F", "a\u009Fb", "a\x01"}) {
    EXPECT_FALSE(token_text_valid(bad)) << bad;
  }
  EXPECT_FALSE(token_text_valid("a\xFF"));
}

TEST(LabelTextClean, CleansTrimsAndCutsAtFortyUtf16Units) {
  const std::string letters39(39, 'a');
  struct Case {
    json value;
    std::optional<std::string> label;
  };
  // Forty UTF-16 units fit 38 letters plus a two-unit emoji, but not 39. Trimming happens before
  // the cut, so the space before "tail" survives as the last character.
  const Case cases[] = {
      // An emoji takes two code units: it does not fit after 39 letters, it does after 38.
      {letters39 + "\U0001F600", letters39},
      {std::string(38, 'b') + "\U0001F600", std::string(38, 'b') + "\U0001F600"},
      {std::string(45, 'c'), std::string(40, 'c')},
      {"\x01 Pro\x7F plan \n", "Pro plan"},
      {"A\u0080B", "A\u0080B"},
      // Trimmed before the cut, not after it.
      {"  " + letters39 + " tail", letters39 + " "},
      {" \t\x01\x1F ", std::nullopt},
      {"", std::nullopt},
      {5, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(label_text_clean(&c.value), c.label) << c.value.dump();
  EXPECT_EQ(label_text_clean(static_cast<const json*>(nullptr)), std::nullopt);
}

}  // namespace
}  // namespace tally
