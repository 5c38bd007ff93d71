/*
 * Tests the rules that decide when a source is read again. read_due_check weighs an answer's age,
 * the time since the last attempt and the failure count against an interval. usage_interval_ms
 * shortens that interval as the least remaining usage in an answer drops. slot_due applies this
 * per source entry to a SourceSlot, stamps the slot's last attempt and consumes a forced read.
 */
#include "core/freshness.h"

#include <gtest/gtest.h>

#include "support/installed_sources.h"

namespace tally {
namespace {

using std::chrono::milliseconds;

TEST(ReadDueCheck, StalenessAndBackoffBoundaries) {
  struct Case {
    int64_t age;
    std::optional<int64_t> since_ms;
    uint32_t fails;
    int64_t interval;
    bool due;
  };
  // The boundaries are strict: an age equal to the interval is fresh, one ms more is stale. Up to
  // 60000 ms in the future is tolerated. Back-off after 1, 2 and 3 failures is 60 s, 120 s and 300
  // s, and beyond that it is capped at the interval, as the row with 9 failures shows. A fresh
  // answer is never re-read, whatever the failures.
  const Case cases[] = {
      {900000, std::nullopt, 0, 900000, false},  // equal to the interval: not stale
      {900001, std::nullopt, 0, 900000, true},
      {-60000, std::nullopt, 0, 900000, false},  // a minute ahead is still fine
      {-60001, std::nullopt, 0, 900000, true},   // further ahead counts as stale
      {INT64_MAX, 59999, 1, 900000, false},      // back-off of one failure: 60 s
      {INT64_MAX, 60000, 1, 900000, true},
      {INT64_MAX, 119999, 2, 900000, false},
      {INT64_MAX, 120000, 2, 900000, true},
      {INT64_MAX, 299999, 3, 900000, false},
      {INT64_MAX, 300000, 3, 900000, true},
      {INT64_MAX, 899999, 4, 900000, false},
      {INT64_MAX, 900000, 9, 900000, true},
      {INT64_MAX, 0, 0, 900000, true},
      {10, 100000000, 4, 900000, false},  // fresh answers are not read again
  };
  for (const auto& c : cases) {
    std::optional<std::chrono::nanoseconds> since;
    if (c.since_ms) since = milliseconds(*c.since_ms);
    EXPECT_EQ(read_due_check(c.age, since, c.fails, c.interval), c.due)
        << c.age << " " << c.since_ms.value_or(-1) << " " << c.fails;
  }
  // Sub-millisecond remainders are truncated.
  EXPECT_FALSE(read_due_check(INT64_MAX, std::chrono::microseconds(59999999), 1, 900000));
}

TEST(UsageInterval, FollowsTheLeastLeft) {
  struct Case {
    const char* answer;
    int64_t interval;
  };
  // The least left across fiveHour, sevenDay and the models array picks the interval. 95.1 used
  // leaves 4.9, below 5, giving 180000. 80.5 used leaves 19.5, below 20, giving 300000. Exactly 5
  // or 20 left falls into the next slower band. Non-numeric levels, non-object entries and a
  // non-array models field are ignored.
  const Case cases[] = {
      {R"({"fiveHour":{"used_percentage":95.1}})", 180000},
      {R"({"fiveHour":{"used_percentage":95}})", 300000},
      {R"({"sevenDay":{"used_percentage":80}})", 900000},
      {R"({"sevenDay":{"used_percentage":80.5}})", 300000},
      {R"({"fiveHour":{"used_percentage":97},"models":[{"used_percentage":99},"x",{"used_percentage":"1"}]})",
       180000},
      {R"({"fiveHour":{"used_percentage":"97"}})", 900000},
      {R"({"models":{"used_percentage":99}})", 900000},
      {R"([1])", 900000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usage_interval_ms(json::parse(c.answer)), c.interval) << c.answer;
  }
  EXPECT_EQ(usage_interval_ms(std::nullopt), 900000);
  EXPECT_DOUBLE_EQ(*usage_left_min(json::parse(
                       R"({"fiveHour":{"used_percentage":97},"models":[{"used_percentage":99}]})")),
                   1.0);
  EXPECT_FALSE(usage_left_min(json::parse(R"({"a":1})")));
}

// grok and kiro are copied from the installed table so their per-entry retry lists can be
// compared: grok waits 120 s, 300 s and 900 s after 1, 2 and 3 failures.
class SlotDue : public testing::Test {
 protected:
  void SetUp() override {
    sources_.install();
    grok = source_entry(kGrok);
    kiro = source_entry(kKiro);
  }
  test::SavedSources sources_;
  SourceEntry grok;
  SourceEntry kiro;
  MonoTime t0 = MonoTime() + std::chrono::hours(1);
  int64_t now = 1'700'000'000'000;
};

TEST_F(SlotDue, NeverReadSourceIsDueAndStamped) {
  SourceSlot slot;
  EXPECT_TRUE(slot_due(grok, slot, now, t0));
  EXPECT_EQ(slot.last_attempt, t0);
}

TEST_F(SlotDue, BackoffFollowsTheRetryListThenTheInterval) {
  struct Case {
    uint32_t fails;
    int64_t waited_ms;
    bool due;
  };
  const Case cases[] = {
      {1, 119999, false}, {1, 120000, true},  {2, 299999, false},
      {2, 300000, true},  {3, 899999, false}, {3, 900000, true},
  };
  for (const auto& c : cases) {
    SourceSlot slot;
    slot.fails = c.fails;
    slot.last_attempt = t0;
    EXPECT_EQ(slot_due(grok, slot, now, t0 + milliseconds(c.waited_ms)), c.due)
        << c.fails << " " << c.waited_ms;
  }
  // Kiro's list differs from grok's: after two failures it already waits the full 900000 ms.
  SourceSlot kiro_slot;
  kiro_slot.fails = 2;
  kiro_slot.last_attempt = t0;
  EXPECT_FALSE(slot_due(kiro, kiro_slot, now, t0 + milliseconds(899999)));
  EXPECT_TRUE(slot_due(kiro, kiro_slot, now, t0 + milliseconds(900000)));
}

// While sign-in is needed, no read is due and the attempt stamp stays unset. A forced read is
// allowed once, and the flag is cleared by that call.
TEST_F(SlotDue, AuthStopsRetriesUntilForced) {
  SourceSlot slot;
  slot.auth = true;
  EXPECT_FALSE(slot_due(grok, slot, now, t0));
  EXPECT_FALSE(slot.last_attempt);
  slot.force = true;
  EXPECT_TRUE(slot_due(grok, slot, now, t0));
  EXPECT_FALSE(slot.force);  // consumed
  EXPECT_FALSE(slot_due(grok, slot, now, t0));
}

TEST_F(SlotDue, FreshValueWaitsForItsIntervalOrGrokPeriodEnd) {
  SourceSlot slot;
  slot.value = json::object();
  slot.at = now - 900000;
  slot.last_attempt = t0;
  // at is exactly 900000 ms old, equal to the interval, so not due; one ms later it is.
  EXPECT_FALSE(slot_due(grok, slot, now, t0));
  EXPECT_TRUE(slot_due(grok, slot, now + 1, t0));
  slot.at = now - 60000;
  slot.value = json{{"periodEnd", now / 1000}};
  // periodEnd is in seconds: now/1000 has passed, so a 60 s old value is due at once, while one
  // second later still waits.
  EXPECT_TRUE(slot_due(grok, slot, now, t0));
  slot.value = json{{"periodEnd", now / 1000 + 1}};
  EXPECT_FALSE(slot_due(grok, slot, now, t0));
  slot.value = json{{"periodEnd", static_cast<double>(now / 1000)}};  // a float is ignored
  EXPECT_FALSE(slot_due(grok, slot, now, t0));
  // A failed source whose period ended still waits out its back-off.
  slot.value = json{{"periodEnd", 1}};
  slot.fails = 1;
  // With one failure only 1000 ms after the attempt, the back-off still holds despite the period
  // having ended.
  EXPECT_FALSE(slot_due(grok, slot, now, t0 + milliseconds(1000)));
  // Extreme stamps saturate instead of overflowing.
  slot.fails = 0;
  slot.value = json::object();
  slot.at = INT64_MIN;
  // at INT64_MIN read at INT64_MAX, and the reverse, must still count as due.
  EXPECT_TRUE(slot_due(kiro, slot, INT64_MAX, t0));
  slot.at = INT64_MAX;
  EXPECT_TRUE(slot_due(kiro, slot, INT64_MIN, t0));
}

}  // namespace
}  // namespace tally
