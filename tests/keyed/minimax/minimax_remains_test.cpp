/*
 * Tests the MiniMax remains code in three steps. First the time helper turns a JSON number into
 * milliseconds. Then the parser turns a status and body into a plan with per-model buckets, or an
 * error text. Last the reading builder turns those buckets into five-hour and weekly windows.
 * Parse and reading cases compare whole JSON values, so every field must match, including nulls.
 */
#include "keyed/minimax/minimax_remains.h"

#include <gtest/gtest.h>

#include "keyed/keyed_parse_support.h"
#include "support/reading_json.h"

namespace tally {
namespace {

using test::answer_parse;
using test::parsed;

TEST(MiniMaxTime, SecondsOrMilliseconds) {
  struct Case {
    const char* value;
    std::optional<double> ms;
  };
  // Small numbers are taken as seconds and scaled by 1000, so 1741600000 and 1741600000000 give
  // the same value and 1e12 still counts as seconds. Zero, negatives and text give nothing, as
  // does the null pointer checked after the loop.
  const Case cases[] = {
      {"1741600000", 1741600000000.0},
      {"1741600000000", 1741600000000.0},
      {"1e12", 1e15},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"\"1741600000\"", std::nullopt},
  };
  for (const auto& c : cases) {
    json v = answer_parse(c.value);
    EXPECT_EQ(minimax_time_ms(&v), c.ms) << c.value;
  }
  EXPECT_EQ(minimax_time_ms(nullptr), std::nullopt);
}

TEST(MiniMaxParse, AnswersAndFailures) {
  struct Case {
    uint16_t status;
    const char* body;
    const char* expected;
  };
  // In the first case the blank title gives way to the trimmed plan_name, and start_time in
  // seconds is scaled while end_time stays as it is. Entries with no percentage, an empty name or
  // no object shape are dropped. The third answer has no base_resp and no usable entry, so it is
  // rejected. Status codes 2049 and 1004, like HTTP 401, mean the key was refused.
  const Case cases[] = {
      {200,
       R"({"base_resp":{"status_code":0},"current_subscribe_title":"  ","plan_name":" Max ",
          "model_remains":[{"model_name":"general","current_interval_remaining_percent":80,
          "start_time":1741600000,"end_time":1741609000000,"current_weekly_remaining_percent":null},
          {"model_name":"x","current_interval_remaining_percent":null},
          {"model_name":"","current_weekly_remaining_percent":5},"junk"]})",
       R"({"plan":"Max","buckets":[{"name":"general","five":80.0,"five_start":1741600000000.0,
          "five_end":1741609000000.0,"week":null,"week_end":null}]})"},
      {200, R"({"base_resp":{"status_code":0},"model_remains":[]})",
       R"({"plan":null,"buckets":[]})"},
      {200, R"({"model_remains":[{"model_name":"m","current_interval_remaining_percent":null}]})",
       R"("minimax: unexpected answer, fields model_remains / model_remains[0]: current_interval_remaining_percent,model_name")"},
      {200, R"({"base_resp":{"status_code":2049}})", R"("MiniMax key not accepted")"},
      {200, R"({"base_resp":{"status_code":1004}})", R"("MiniMax key not accepted")"},
      {200, R"({"base_resp":{"status_code":1002}})", R"("minimax: error 1002")"},
      {401, "{}", R"("MiniMax key not accepted")"},
      {500, R"({"base_resp":{"status_code":1013}})", R"("minimax: HTTP 500 1013")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(minimax_remains_parse, c.status, c.body), answer_parse(c.expected)) << c.body;
  }
}

// A percentage left of 99.9999999999 rounds to 100. A window's length comes from five_start to
// five_end: 18000000 ms, or 300 minutes, in the first case, and the weekly window is 10080
// minutes. With two buckets, each window also carries its bucket name as group.
TEST(MiniMaxReading, WindowsPerModel) {
  // kReadingNow is 2025-03-01T00:00:00Z; the intervals below lie after it.
  const test::ReadingCase cases[] = {
      {R"({"plan":"Max","buckets":[{"name":"General","five":99.9999999999,
          "five_start":1740816000000,"five_end":1740834000000,"week":0,"week_end":1741392000000}]})",
       R"({"plan":"Max","windows":[
          {"id":"minimax:General:5h","kind":"s","leftPct":100,"resetsAt":1740834000000,"mins":300,
           "groupId":"minimax:General"},
          {"id":"minimax:General:w","kind":"w","leftPct":0,"resetsAt":1741392000000,"mins":10080,
           "groupId":"minimax:General"}]})"},
      // 10:00 to 12:30 is 150 minutes; an end not after the start keeps 300.
      {R"({"buckets":[{"name":"m1","five":50,"five_start":1740823200000,"five_end":1740832200000},
          {"name":"m2","five":50,"five_start":1740832200000,"five_end":1740832200000}]})",
       R"({"windows":[
          {"id":"minimax:m1:5h","kind":"s","leftPct":50,"resetsAt":1740832200000,"group":"m1",
           "mins":150,"groupId":"minimax:m1"},
          {"id":"minimax:m2:5h","kind":"s","leftPct":50,"resetsAt":1740832200000,"group":"m2",
           "mins":300,"groupId":"minimax:m2"}]})"},
  };
  test::readings_expect(minimax_reading_build, cases);
}

}  // namespace
}  // namespace tally
