/*
 * Tests the helpers that read server answers and texts: error codes, key summaries, numbers, word
 * characters, date-time parsing in UTC and local time, token and label checks, and UTC month keys.
 * Each test runs a table of inputs through one function and names the input when a case fails. A
 * scoped time zone switch lets the local-time cases run under a fixed rule set instead of the
 * machine's zone.
 */
#include "core/answer_ops.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace tally {
namespace {

// A text that fails to parse is reported and becomes a null json, so a bad table entry fails its
// own case instead of throwing.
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
  // The first candidate that is a text or number wins and is cleaned to at most 40 word
  // characters, even if nothing is left. So "##" in error.code gives an empty code, and the
  // top-level 7 is never read. Null and array candidates are skipped. -2013 loses its minus sign
  // and 2.5 its dot.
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
  // Cleaned, sorted top-level keys come first. After " / " come the keys of each object value, and
  // of an array's first element when that element is an object, as with data[0]. Empty or scalar
  // arrays add nothing. A non-object answer gives none, and an empty object gives an empty text.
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
  // Only top-level keys are listed; the object under a-1 adds nothing here.
  EXPECT_EQ(json_key_list(parse(R"({"b":1,"a-1":{"x":2}})")), "a1,b");
  EXPECT_EQ(json_key_list(parse("{}")), "");
  EXPECT_EQ(json_key_list(parse("[1]")), "none");
  EXPECT_EQ(json_key_list(parse("null")), "none");
}

TEST(JsonNumberGet, NumbersAndNumericTexts) {
  struct Case {
    const char* value;
    std::optional<double> number;
  };
  // Strings are trimmed of Unicode white space such as U+00A0 and U+3000 and may carry a sign, an
  // exponent or a leading dot. The whole text must be one finite decimal number, so hex, NaN, inf,
  // the overflowing 1e400 and trailing words fail.
  const Case cases[] = {
      {"7", 7},
      {"-3", -3},
      {"2.25", 2.25},
      {"18446744073709551615", 18446744073709551615.0},
      {R"(" 12.5 ")", 12.5},
      {R"("\u00a012\u3000")", 12},
      {R"("+4")", 4},
      {R"("-1e3")", -1000},
      {R"(".5")", 0.5},
      {R"("NaN")", std::nullopt},
      {R"("inf")", std::nullopt},
      {R"("1e400")", std::nullopt},
      {R"("0x10")", std::nullopt},
      {R"("12 apples")", std::nullopt},
      {R"("+-1")", std::nullopt},
      {R"("")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_number_get(parse(c.value)), c.number) << c.value;
  EXPECT_EQ(json_number_get(nullptr), std::nullopt);
}

TEST(TextKeepWordChars, KeepsAsciiWordCharactersUpToTheLimit) {
  // Only ASCII letters, digits and underscore survive. The limit counts kept characters, so a
  // limit of 3 on "a-b_c" gives ab_.
  EXPECT_EQ(text_keep_word_chars("a-b_c é9!", 40), "ab_c9");
  EXPECT_EQ(text_keep_word_chars("a-b_c é9!", 3), "ab_");
  EXPECT_EQ(text_keep_word_chars("###", 40), "");
  EXPECT_EQ(text_keep_word_chars("abc", 0), "");
}

TEST(DatetimeTextParse, Rfc3339AndTheDateOnlyForm) {
  struct Case {
    const char* text;
    std::optional<double> ms;
  };
  // Worked numbers: 10:00:00.5+02:00 on 2025-05-01 is 08:00:00.5 UTC, which is 1746057600000 +
  // 28800000 + 500. A fraction past milliseconds is cut, not rounded, so .1239 gives 123. Second
  // 60 rolls over into 2026-01-01T00:00Z.
  const Case cases[] = {
      {"2025-03-01", 1740787200000},
      {"2025-03-01T00:00:00Z", 1740787200000},
      {"2025-03-01t00:00:00z", 1740787200000},
      {"2025-03-01 00:00:00Z", 1740787200000},
      {"2025-05-01T10:00:00.5+02:00", 1746086400500},
      {"2025-05-01T10:00:00.1239Z", 1746093600123},
      {"2024-12-31T23:30:00-01:00", 1735691400000},
      {"2024-02-29T12:00:00-05:30", 1709227800000},
      {"1969-12-31T23:59:59.5Z", -500},
      {"2025-12-31T23:59:60Z", 1767225600000},
      {"2024-02-29", 1709164800000},
      // Junk, impossible dates and times, offsets out of range.
      {"", std::nullopt},
      {"tomorrow", std::nullopt},
      {"2025-02-29", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-13-01T00:00:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T00:00:00+24:00", std::nullopt},
      {"2025-03-01T00:00:00+0200", std::nullopt},
      {"2025-03-01T00:00:00.Z", std::nullopt},
      {"2025-03-01T00:00:00Z ", std::nullopt},
      {" 2025-03-01", std::nullopt},
      {"2025-03-01Tjunk", std::nullopt},
      {"25-03-01", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(datetime_text_parse(c.text), c.ms) << c.text;
}

// Sets the process's time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  // A TZ present before the test is saved so the destructor can restore it. tzset makes the C time
  // functions pick up the new value.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(DatetimeTextParse, FormsWithoutOffsetAreLocalTime) {
  // Eastern time: UTC-5, UTC-4 from the second Sunday of March to the first of November.
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  struct Case {
    const char* text;
    std::optional<double> ms;
  };
  // Local midnight under UTC-5 adds five hours: 1740787200000 + 18000000 = 1740805200000. In July
  // UTC-4 applies: 1751328000000 + 14400000.
  const Case cases[] = {
      {"2025-03-01T00:00", 1740805200000},
      {"2025-03-01T00:00:00", 1740805200000},
      {"2025-03-01T00:00:00.25", 1740805200250},
      {"2025-07-01T00:00:00", 1751342400000},
      // Clocks go back at 02:00: 01:30 happens twice, the earlier (summer time) counts.
      {"2025-11-02T01:30", 1762061400000},
      // Clocks go forward at 02:00: 02:30 never happens.
      {"2025-03-09T02:30", std::nullopt},
      {"2025-03-09T02:30:00", std::nullopt},
      // The offset in the text wins over the local zone; a bare date stays UTC.
      {"2025-03-01T00:00:00Z", 1740787200000},
      {"2025-03-01", 1740787200000},
      {"2025-03-01T00:00:00.", std::nullopt},
      {"2025-02-30T00:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(datetime_text_parse(c.text), c.ms) << c.text;
}

TEST(TokenTextValid, LengthWhiteSpaceAndControlCharacters) {
  EXPECT_TRUE(token_text_valid("sk-abc_123.XYZ"));
  EXPECT_TRUE(token_text_valid(std::string(512, 'a')));
  EXPECT_TRUE(token_text_valid("a\u200Bb"));  // zero-width space is not white space
  EXPECT_FALSE(token_text_valid(std::string(513, 'a')));
  EXPECT_FALSE(token_text_valid(""));
  // The token must be 1 to 512 characters long. Any white space, including Unicode spaces and line
  // separators, makes it invalid. So do control characters (C0, DEL and C1 such as U+009F) and
  // bytes that are not UTF-8, like a lone 0xFF.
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
  // Control characters such as 0x01 and DEL vanish, and the ends are trimmed before the cut at 40
  // UTF-16 units, which never splits a pair. U+0080 stays. A value that is not a string, a null
  // pointer, or a text left empty gives no label.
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

TEST(MonthOps, MonthKeyAndMonthStartInUtc) {
  // 1742040000000 is 2025-03-15T12:00Z, whose month began at 1740787200. -1 ms lies in December
  // 1969, which began 31 days before the epoch: -2678400. NaN and out-of-range values give an
  // empty key and a start of 0.
  EXPECT_EQ(month_key_format(1742040000000), "2025-03");
  EXPECT_EQ(month_start_secs(1742040000000), 1740787200);
  EXPECT_EQ(month_key_format(1767225599999), "2025-12");
  EXPECT_EQ(month_start_secs(1767225600000), 1767225600);
  EXPECT_EQ(month_key_format(-1), "1969-12");
  EXPECT_EQ(month_start_secs(-1), -2678400);
  EXPECT_EQ(month_key_format(std::nan("")), "");
  EXPECT_EQ(month_start_secs(std::nan("")), 0);
  EXPECT_EQ(month_key_format(1e300), "");
  EXPECT_EQ(month_start_secs(-1e300), 0);
}

}  // namespace
}  // namespace tally
