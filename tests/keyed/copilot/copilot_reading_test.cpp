/*
 * Checks copilot_reading_build through test::reading_of, which feeds it a Copilot answer and a
 * current time and compares the resulting reading with the expected JSON. Usage entries are
 * monthly, and renewsAt is the start of the next month. An answer whose month is not the current
 * one, or is not a string, gives an empty reading.
 */
#include "keyed/copilot/copilot_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reading_json.h"

namespace tally {
namespace {

using test::kReadingNow;
constexpr double kNow = kReadingNow;  // 2025-03-01T00:00:00Z

json parse(std::string_view text) { return test::answer_parse(text); }

// now defaults to kNow, the instant that the cases' month label must match.
json reading_of(std::string_view answer, double now = kNow) {
  return test::reading_of(copilot_reading_build, answer, now);
}

TEST(CopilotReading, OnlyForTheCurrentMonth) {
  struct Case {
    const char* answer;
    const char* reading;
    double now;
  };
  // A string used of "4" counts as 4, and a null report adds no entry. renewsAt is the first
  // millisecond of the next month; for December that lies in the next year, reached here from one
  // millisecond before it.
  const Case cases[] = {
      {R"({"month":"2025-03","ai_credits":{"used":12.5,"included":10,"billed":2.5},
           "premium_requests":{"used":0,"included":0,"billed":0}})",
       R"({"used":[{"id":"copilot:ai-credits","amount":12.5,"unit":"ai_credits",
           "period":"mo"}],"renewsAt":1743465600000})",
       kNow},
      {R"({"month":"2025-03","ai_credits":{"used":"4"},"premium_requests":{"used":7}})",
       R"({"used":[
           {"id":"copilot:ai-credits","amount":4,"unit":"ai_credits","period":"mo"},
           {"id":"copilot:premium-requests","amount":7,"unit":"premium_requests",
            "period":"mo"}],"renewsAt":1743465600000})",
       kNow},
      {R"({"month":"2025-03","ai_credits":null,"premium_requests":{"used":0}})",
       R"({"used":[{"id":"copilot:premium-requests","amount":0,"unit":"premium_requests",
           "period":"mo"}],"renewsAt":1743465600000})",
       kNow},
      {R"({"month":"2025-03","ai_credits":null,"premium_requests":null})", "{}", kNow},
      // Last month's report, or no month at all, gives an empty reading.
      {R"({"month":"2025-02","ai_credits":{"used":5},"premium_requests":null})", "{}", kNow},
      {R"({"month":202503,"ai_credits":{"used":5}})", "{}", kNow},
      // December renews on the first of January.
      {R"({"month":"2025-12","ai_credits":{"used":1}})",
       R"({"used":[{"id":"copilot:ai-credits","amount":1,"unit":"ai_credits","period":"mo"}],
           "renewsAt":1767225600000})",
       1767225599999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reading_of(c.answer, c.now), parse(c.reading)) << c.answer;
  }
}

}  // namespace
}  // namespace tally
