#include "readers/claude/claude_usage_parse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/locale.h"
#include "util/local_time.h"

namespace tally {
namespace {

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// Unix seconds of a UTC date and time.
int64_t utc_s(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / mo / d}.time_since_epoch().count() * 86400 + h * 3600 + mi * 60 + s;
}
int64_t utc_ms(int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
  return utc_s(y, mo, d, h, mi) * 1000;
}

// The resets_at of a session line with this reset text, read at now_ms.
json session_reset(const std::string& reset, int64_t now_ms) {
  auto usage =
      claude_usage_lines_parse("Current session: 1% used \xC2\xB7 resets " + reset, now_ms);
  if (!usage) return "no line";
  return (*usage)["fiveHour"]["resets_at"];
}

TEST(ClaudeResetTime, LocalTimesAgainstNow) {
  struct Case {
    const char* tz;
    int64_t now_ms;
    std::string reset;
    json expected;  // Unix seconds or null
  };
  const int64_t berlin_16h = utc_ms(2025, 7, 10, 14);  // 16:00 summer time
  const Case cases[] = {
      // A time of day: today when it is still ahead, else tomorrow.
      {kBerlin, berlin_16h, "3pm (UTC)", utc_s(2025, 7, 11, 13)},
      {kBerlin, utc_ms(2025, 7, 10, 12), "3pm", utc_s(2025, 7, 10, 13)},
      {kBerlin, berlin_16h, "4pm", utc_s(2025, 7, 10, 14)},  // exactly now is not earlier
      {kBerlin, berlin_16h + 1, "4pm", utc_s(2025, 7, 11, 14)},
      {kBerlin, berlin_16h, "9:30am", utc_s(2025, 7, 11, 7, 30)},
      {kBerlin, berlin_16h, "3 pm", utc_s(2025, 7, 11, 13)},
      {kBerlin, berlin_16h, "12am", utc_s(2025, 7, 10, 22)},              // the next midnight
      {kBerlin, utc_ms(2025, 7, 10, 7), "12pm", utc_s(2025, 7, 10, 10)},  // noon
      {kBerlin, berlin_16h, "7:75pm", nullptr},
      {kBerlin, berlin_16h, "3PM", nullptr},
      {kBerlin, berlin_16h, "soon", nullptr},
      // The next day across the year's end.
      {kBerlin, utc_ms(2025, 12, 31, 22, 30), "1am", utc_s(2026, 1, 1, 0)},
      // With a date: this year, or next year once it has passed (a written year too).
      {kBerlin, utc_ms(2025, 12, 20, 9), "Jan 3, 9:00am", utc_s(2026, 1, 3, 8)},
      {kBerlin, berlin_16h, "Jul 12 at 2pm", utc_s(2025, 7, 12, 12)},
      {kBerlin, berlin_16h, "Oct 9, 2026 at 2pm", utc_s(2026, 10, 9, 12)},
      {kBerlin, berlin_16h, "Mar 1, 2024 at 9am", utc_s(2025, 3, 1, 8)},
      {kBerlin, berlin_16h, "Feb 29, 2024 at 9am", nullptr},  // 2025-02-29 does not exist
      {kBerlin, utc_ms(2024, 1, 10), "Feb 29 at 9am", utc_s(2024, 2, 29, 8)},
      {kBerlin, berlin_16h, "Feb 30 at 9am", nullptr},
      {kBerlin, berlin_16h, "Foo 3, 9am", nullptr},
      {kBerlin, berlin_16h, "jan 3, 9am", nullptr},
      // Digits of other scripts match but do not read: hour and day give none, minutes 0,
      // the year this year.
      {kBerlin, berlin_16h, "\xEF\xBC\x93pm", nullptr},
      {kBerlin, berlin_16h, "Jul \xEF\xBC\x93, 9am", nullptr},
      {kBerlin, utc_ms(2025, 7, 10, 12), "3:\xD9\xA3\xD9\xA0pm", utc_s(2025, 7, 10, 13)},
      {kBerlin, utc_ms(2025, 12, 20, 9), "Jan 3, \xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA6 at 9am",
       utc_s(2026, 1, 3, 8)},
      // Clock changes: a skipped time gives none, a repeated one its first instant.
      {kBerlin, utc_ms(2025, 3, 29, 11), "2:30am", nullptr},
      {kBerlin, utc_ms(2025, 3, 29, 11), "Mar 30 at 2:30am", nullptr},
      {kBerlin, utc_ms(2025, 3, 29, 11), "3:30am", utc_s(2025, 3, 30, 1, 30)},
      {kBerlin, utc_ms(2025, 10, 25, 10), "Oct 26 at 2:30am", utc_s(2025, 10, 26, 0, 30)},
      {kBerlin, utc_ms(2025, 10, 25, 10), "Oct 26 at 3:30am", utc_s(2025, 10, 26, 2, 30)},
      {kNewYork, utc_ms(2025, 3, 1, 17), "Mar 9 at 2:15am", nullptr},
      {kNewYork, utc_ms(2025, 10, 31, 16), "Nov 2 at 1:30am", utc_s(2025, 11, 2, 5, 30)},
      {kNewYork, utc_ms(2025, 7, 10, 16), "12am", utc_s(2025, 7, 11, 4)},
  };
  for (const auto& c : cases) {
    ScopedTimeZone tz(c.tz);
    EXPECT_EQ(session_reset(c.reset, c.now_ms), c.expected) << c.tz << " " << c.reset;
  }
}

TEST(ClaudeUsageLines, LinesIntoWindows) {
  ScopedTimeZone tz(kBerlin);
  const int64_t now = utc_ms(2025, 7, 10, 14);
  const std::string dot = " \xC2\xB7 ";
  struct Case {
    std::string text;
    std::optional<json> expected;
  };
  auto window = [](json resets_at, double used) {
    return json{{"resets_at", resets_at}, {"used_percentage", used}};
  };
  auto model = [](const char* name, json resets_at, double used) {
    return json{{"name", name}, {"resets_at", resets_at}, {"used_percentage", used}};
  };
  const Case cases[] = {
      {"Current session: 37% used" + dot + "resets 3pm (UTC)",
       json{{"fiveHour", window(utc_s(2025, 7, 11, 13), 37)}}},
      {"Current week (Opus): 40% used",
       json{{"models", json::array({model("Opus", nullptr, 40)})}}},
      {"Current week: 20% used\nCurrent week (all models): 25% used",
       json{{"sevenDay", window(nullptr, 25)}}},
      {"Current session (Sonnet): 5% used\nCurrent week (Opus): 1% used\n"
       "Current week (Opus): 2% used" +
           dot + "resets Jul 12 at 2pm",
       json{{"fiveHour", window(nullptr, 5)},
            {"models",
             json::array({model("Opus", nullptr, 1), model("Opus", utc_s(2025, 7, 12, 12), 2)})}}},
      {"Current 5-hour: 10% used", json{{"fiveHour", window(nullptr, 10)}}},
      {"Usage\n  Current session: 3% used\r\nmore text", json{{"fiveHour", window(nullptr, 3)}}},
      {"Current session: 9% used" + dot + "resets 7:75pm", json{{"fiveHour", window(nullptr, 9)}}},
      // Without the middle dot the reset time is not part of the line.
      {"Current session: 3% used - resets 3pm", json{{"fiveHour", window(nullptr, 3)}}},
      // Not at a line's start, or no percentage: no line.
      {"x Current session: 3% used", std::nullopt},
      {"Current session: 3 % used", std::nullopt},
      {"", std::nullopt},
      // A percentage in other digits stops the scan as if nothing had matched.
      {"Current session: \xEF\xBC\x93\xEF\xBC\x97% used", std::nullopt},
      {"Current session: 5% used\nCurrent week: \xD9\xA3% used", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(claude_usage_lines_parse(c.text, now), c.expected) << c.text;
  }
}

TEST(ClaudeUsageLines, WrittenWithSortedKeysAndFloatPercentages) {
  ScopedTimeZone tz(kBerlin);
  auto usage = claude_usage_lines_parse(
      "Current week (Opus): 40% used\nCurrent week (all models): 12% used\n"
      "Current session: 37% used",
      utc_ms(2025, 7, 10, 14));
  ASSERT_TRUE(usage);
  EXPECT_EQ(json_dump(*usage),
            R"({"fiveHour":{"resets_at":null,"used_percentage":37.0},)"
            R"("models":[{"name":"Opus","resets_at":null,"used_percentage":40.0}],)"
            R"("sevenDay":{"resets_at":null,"used_percentage":12.0}})");
}

// Runs under each text locale: a Turkish one must not turn "Invalid API Key" into "no limits".
class ClaudeUsageText : public test::UnderLocale {};
INSTANTIATE_TEXT_LOCALES(ClaudeUsageText);

TEST_P(ClaudeUsageText, ClassifiesTextsWithoutUsageLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"Total cost: $0.12", "not signed in"},
      {"Estimated cost:        $0.0000\nUsage: 0 input", "not signed in"},
      {"Please run /login first", "not signed in"},
      {"Invalid API Key", "not signed in"},
      {"INVALID API KEY", "not signed in"},
      {"total cost: $1", "no limits"},  // case-sensitive
      {"", "no limits"},
      {"Usage limits are not shown for this plan.", "no limits"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(claude_usage_text_classify(text), expected) << text;
  }
}

TEST(ClaudeUsageAnswer, ReadsTheJsonWrapper) {
  ScopedTimeZone tz(kBerlin);
  const int64_t now = utc_ms(2025, 7, 10, 14);
  struct Case {
    std::string out;
    std::size_t total;  // 0: the size of out
    int32_t code;
    std::string error;  // empty: a value is expected
  };
  const std::string huge_start = R"({"result":"Current session: 5% used)";
  const Case cases[] = {
      {"  \n", 0, 0, "unreadable answer (empty, exit 0, 3 bytes)"},
      {"", 0, 1, "unreadable answer (empty, exit 1, 0 bytes)"},
      {"\v", 0, 0, "unreadable answer (not JSON, exit 0, 1 bytes)"},
      {"Error: oops\n", 0, -9, "unreadable answer (not JSON, exit -9, 12 bytes)"},
      // Cut at the cap: never read, even when the kept part would parse.
      {"{}", 5000000, 0, "unreadable answer (not JSON, exit 0, 5000000 bytes)"},
      {huge_start, 5000000, 0, "unreadable answer (not JSON, exit 0, 5000000 bytes)"},
      {R"({"result":"Total cost: $0.12"})", 0, 0, "not signed in"},
      {R"({"result":""})", 0, 0, "no limits"},
      {R"({"type":"result"})", 0, 0, "no limits"},
      {R"({"result":5})", 0, 0, "no limits"},
      {R"(["Current session: 5% used"])", 0, 0, "no limits"},
      // The exit code decides nothing by itself.
      {"{\"result\":\"Current session: 5% used\"}\n", 0, 1, ""},
  };
  for (const auto& c : cases) {
    UsageRun run{c.out, c.total == 0 ? c.out.size() : c.total, c.code};
    Outcome answer = claude_usage_answer_parse(run, now);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.value) << c.out;
      EXPECT_EQ((*answer.value)["fiveHour"]["used_percentage"], 5.0);
    } else {
      EXPECT_FALSE(answer.value) << c.out;
      EXPECT_EQ(answer.error, c.error) << c.out;
    }
  }
}

}  // namespace
}  // namespace tally
