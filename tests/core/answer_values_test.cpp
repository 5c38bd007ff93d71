/*
 * Tests the number reader and the date-time parser used on answer values. Numbers or numeric texts
 * become doubles. RFC 3339 texts and bare dates become milliseconds since the epoch, and forms
 * without an offset are read in the local zone. The local-time cases run under a fixed Eastern
 * rule set, so their expected values do not depend on the machine's zone.
 */
#include "core/answer_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "util/local_time.h"

namespace tally {
namespace {

// A text that does not parse is reported and replaced by a null json, which then yields no number.
json parse_answer(std::string_view text) {
  auto value = json_parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json());
}

TEST(JsonNumberGet, NumbersAndNumericTexts) {
  struct Case {
    const char* value;
    std::optional<double> number;
  };
  // Numeric texts may have surrounding Unicode white space, a sign, an exponent or a leading dot.
  // Anything else in the text, and any non-finite or overflowing value, gives no number.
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
  for (const auto& c : cases)
    EXPECT_EQ(json_number_get(parse_answer(c.value)), c.number) << c.value;
  EXPECT_EQ(json_number_get(nullptr), std::nullopt);
}

TEST(DatetimeTextParse, Rfc3339AndTheDateOnlyForm) {
  struct Case {
    const char* text;
    std::optional<double> ms;
  };
  // Worked number: 2024-12-31T23:30:00-01:00 is 00:30 UTC on 2025-01-01, so 1735689600000 +
  // 1800000 = 1735691400000. 1969-12-31T23:59:59.5Z lands half a second before the epoch, at -500.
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

TEST(DatetimeTextParse, FormsWithoutOffsetAreLocalTime) {
  // Eastern time: UTC-5, UTC-4 from the second Sunday of March to the first of November.
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  struct Case {
    const char* text;
    std::optional<double> ms;
  };
  // The ambiguous 01:30 on 2025-11-02 is read as UTC-4: 1762041600000 + 19800000 = 1762061400000.
  // A time in the skipped hour gives no value rather than shifting.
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

}  // namespace
}  // namespace tally
