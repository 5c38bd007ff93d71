/*
 * Checks the auto-start scheduler's pure functions. It covers the daily window and its slot day,
 * how first attempts and retries are planned from saved state, how a finished run's results update
 * that state, the repeat chain that follows a daily success, and how local wall times become
 * instants across clock changes. Each test fixes the zone with ScopedTimeZone and builds instants
 * with utc_ms, so every expectation is an exact UTC millisecond. The flow under test is that a
 * check (autostart_daily_check or autostart_repeat_check) gives a RunPlan, the caller runs it, and
 * autostart_state_record folds the results back into AutoStartState for the next check.
 */
#include "start/autostart_schedule.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tally {
namespace {

// Builds UTC epoch milliseconds from civil fields through chrono's day count, so the result does
// not depend on the process zone; for example 1970-01-02 01:00 gives (1 * 86400 + 3600) * 1000 =
// 90000000.
int64_t utc_ms(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return (sys_days{year{y} / mo / d}.time_since_epoch().count() * 86400 + h * 3600 + mi * 60 + s) *
         1000;
}

// Builds an enabled config with two run targets and one account target; the default interval of
// 301 minutes is the 5:01 step that the repeat tests trace.
AutoStartConfig config_of(const char* time = "07:00", bool repeat = false, int64_t interval = 301) {
  AutoStartConfig c;
  c.on = true;
  c.time = time;
  c.repeat = repeat;
  c.interval = interval;
  c.run_targets = {WakeTarget::claudeCode, WakeTarget::codex};
  c.account_targets = {{"codex-2", WakeTarget::codex}};
  return c;
}

// The window opens at the set minute and stays open through the whole minute three hours later, so
// 07:00 gives 07:00:00 to 10:00:59. With 22:00 or 21:00 the window runs into the next calendar
// day, and the slot still belongs to the day it opened on, as 21:00 gives 2026-02-28 at midnight.
TEST(AutostartSchedule, DailyWindowAndSlotDay) {
  ScopedTimeZone zone("UTC");
  struct Case {
    const char* time;
    int64_t now;
    const char* slot_day;  // none: nullptr
  };
  const Case cases[] = {
      {"07:00", utc_ms(2026, 3, 1, 9, 30), "2026-03-01"},
      {"07:00", utc_ms(2026, 3, 1, 7, 0), "2026-03-01"},
      {"07:00", utc_ms(2026, 3, 1, 10, 0, 59), "2026-03-01"},  // the minute counts, not seconds
      {"07:00", utc_ms(2026, 3, 1, 10, 1), nullptr},
      {"07:00", utc_ms(2026, 3, 1, 6, 59, 59), nullptr},
      {"22:00", utc_ms(2026, 3, 1, 23, 59), "2026-03-01"},
      {"22:00", utc_ms(2026, 3, 2, 0, 45), "2026-03-01"},
      {"22:00", utc_ms(2026, 3, 2, 1, 0), "2026-03-01"},
      {"22:00", utc_ms(2026, 3, 2, 1, 1), nullptr},
      {"21:00", utc_ms(2026, 3, 1, 0, 0), "2026-02-28"},
      {"21:00", utc_ms(2026, 3, 1, 0, 1), nullptr},
      {"bad", utc_ms(2026, 3, 1, 7, 0), "2026-03-01"},  // read as 07:00
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.time) + " at " + std::to_string(c.now));
    const LocalNow now = local_now_at(c.now);
    const auto day = autostart_slot_day(c.time, now);
    EXPECT_EQ(day ? date_text_ymd(*day) : "none", c.slot_day ? c.slot_day : "none");
    const AutoStartConfig config = config_of(c.time);
    AutoStartState state;
    // An old run date keeps the check from being suppressed as already done.
    state.last_run_date = "2020-01-01";
    const auto plan = autostart_daily_check(config, state, now);
    EXPECT_EQ(plan ? plan->day : "none", c.slot_day ? c.slot_day : "none");
    if (!c.slot_day) continue;
    // Once the slot day is marked as run, the check must stay silent for the rest of that window.
    state.last_run_date = c.slot_day;
    EXPECT_EQ(autostart_daily_check(config, state, now), std::nullopt);
  }
}

// Retries come 30 minutes after the last attempt ended, so 07:10 gives 07:40. The plan key ends in
// the attempt count. An empty retry list with no failed accounts means every target and account
// again, and a record from another day starts over at attempt 0.
TEST(AutostartSchedule, DailyCheckPlansFirstAttemptsAndRetries) {
  ScopedTimeZone zone("UTC");
  const AutoStartConfig config = config_of();
  const int64_t ended = utc_ms(2026, 3, 1, 7, 10);
  auto record = [&](uint32_t count, std::vector<WakeTarget> retry,
                    std::vector<std::string> accounts = {}, const char* date = "2026-03-01") {
    AutoStartState s;
    s.daily = SlotAttempts{date, 0, count, ended, std::move(retry), std::move(accounts)};
    return s;
  };
  AutoStartState done;
  done.last_run_date = "2026-03-01";
  struct Case {
    const char* name;
    AutoStartState state;
    int64_t now;
    std::optional<RunPlan> plan;
  };
  const std::vector<WakeTarget> both = {WakeTarget::claudeCode, WakeTarget::codex};
  const std::vector<WakeKey> account = {{"codex-2", WakeTarget::codex}};
  const Case cases[] = {
      {"late start inside the window",
       {},
       utc_ms(2026, 3, 1, 9, 30),
       RunPlan{"daily:2026-03-01:0", both, account, true, "2026-03-01", 0}},
      {"after the window", {}, utc_ms(2026, 3, 1, 10, 1), std::nullopt},
      {"done today", done, utc_ms(2026, 3, 1, 8, 0), std::nullopt},
      {"retry too soon", record(1, {WakeTarget::codex}), utc_ms(2026, 3, 1, 7, 39, 59),
       std::nullopt},
      {"retry of the failed target", record(1, {WakeTarget::codex}), utc_ms(2026, 3, 1, 7, 40),
       RunPlan{"daily:2026-03-01:1", {WakeTarget::codex}, {}, true, "2026-03-01", 0}},
      {"retry of the failed account", record(2, {}, {"codex-2"}), utc_ms(2026, 3, 1, 8, 0),
       RunPlan{"daily:2026-03-01:2", {}, account, true, "2026-03-01", 0}},
      {"retry of everything", record(1, {}), utc_ms(2026, 3, 1, 8, 0),
       RunPlan{"daily:2026-03-01:1", both, account, true, "2026-03-01", 0}},
      {"three attempts made", record(3, {}), utc_ms(2026, 3, 1, 9, 0), std::nullopt},
      {"a record of yesterday", record(3, {}, {}, "2026-02-28"), utc_ms(2026, 3, 1, 9, 0),
       RunPlan{"daily:2026-03-01:0", both, account, true, "2026-03-01", 0}},
      {"retry of a target no longer chosen", record(1, {WakeTarget::antigravityClaude}),
       utc_ms(2026, 3, 1, 8, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(autostart_daily_check(config, c.state, local_now_at(c.now)), c.plan);
  }
  // With no run targets and no account targets there is nothing to plan, even inside the window.
  AutoStartConfig none = config;
  none.run_targets.clear();
  none.account_targets.clear();
  EXPECT_EQ(autostart_daily_check(none, {}, local_now_at(utc_ms(2026, 3, 1, 8))), std::nullopt);
}

// A failed run keeps a record whose retry lists hold only the failed targets or accounts, unless
// everything failed. A run where nothing was ready jumps the count to 3, so no retry follows,
// while ok together with notReady counts as a success. A success clears daily and sets
// last_run_date to the day and last_start_ms to the end time; a failure leaves both as they were.
TEST(AutostartSchedule, ARunsResultsDecideTheNextAttempt) {
  // A daily plan with no targets: only its day and its daily flag matter to the record.
  const RunPlan daily{"daily:2026-03-01:0", {}, {}, true, "2026-03-01", 0};
  const int64_t t2 = utc_ms(2026, 3, 1, 7, 10);
  const TargetResult ok{WakeTarget::claudeCode, WakeOutcome::ok};
  const TargetResult failed{WakeTarget::codex, WakeOutcome::exit, 1};
  const TargetResult not_ready{WakeTarget::codex, WakeOutcome::notReady};
  const TargetResult account_failed{WakeTarget::codex, WakeOutcome::timeout, {}, {}, {}, "codex-3"};
  struct Case {
    const char* name;
    std::vector<TargetResult> results;
    std::optional<SlotAttempts> daily;  // none: success
    bool retry;
  };
  const Case cases[] = {
      {"one failed",
       {ok, failed},
       SlotAttempts{"2026-03-01", 0, 1, t2, {WakeTarget::codex}, {}},
       true},
      {"all failed: everything again",
       {failed},
       SlotAttempts{"2026-03-01", 0, 1, t2, {}, {}},
       true},
      {"nothing ready: the day is over",
       {not_ready},
       SlotAttempts{"2026-03-01", 0, 3, t2, {}, {}},
       false},
      {"an account failed",
       {ok, not_ready, account_failed},
       SlotAttempts{"2026-03-01", 0, 1, t2, {}, {"codex-3"}},
       true},
      {"no results", {}, SlotAttempts{"2026-03-01", 0, 1, t2, {}, {}}, true},
      {"ok and not ready: a success", {ok, not_ready}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoStartState state;
    state.last_start_ms = 5;
    // This record from 2026-02-28 with count 2 must not carry over, since each case expects count
    // 1 or 3 for the new day.
    state.daily = SlotAttempts{"2026-02-28", 0, 2, 9, {WakeTarget::codex}, {}};  // another day
    autostart_state_record(state, daily, c.results, t2);
    EXPECT_EQ(state.daily, c.daily);
    ASSERT_TRUE(state.last);
    // LastRun holds the end time, the results, whether the run counted as the day's success, and
    // whether a retry will follow.
    EXPECT_EQ(*state.last, (LastRun{t2, c.results, !c.daily, c.retry}));
    EXPECT_EQ(state.last_run_date, c.daily ? "" : "2026-03-01");
    EXPECT_EQ(state.last_start_ms, c.daily ? 5 : t2);
  }
  // The count goes on from the same day's record; a failure on the third attempt ends it.
  AutoStartState state;
  state.daily = SlotAttempts{"2026-03-01", 0, 2, 9, {WakeTarget::codex}, {}};
  autostart_state_record(state, daily, {ok, failed}, t2);
  // The saved 2 plus this attempt makes 3, the limit, so retry turns false.
  EXPECT_EQ(state.daily->count, 3u);
  EXPECT_FALSE(state.last->retry);
  // A repeat run keeps its record apart from the daily one.
  const RunPlan repeat{"repeat:77:0", {}, {}, false, "", 77};
  autostart_state_record(state, repeat, {failed}, t2);
  EXPECT_EQ(state.repeat, (SlotAttempts{"", 77, 1, t2, {}, {}}));
  EXPECT_EQ(state.daily->count, 3u);
  autostart_state_record(state, repeat, {ok}, t2 + 1);
  EXPECT_EQ(state.repeat, std::nullopt);
  EXPECT_EQ(state.last_start_ms, t2 + 1);
  EXPECT_EQ(state.last_run_date, "");  // a repeat is no daily success
}

// From a start at 07:00:30, the first repeat is due 301 minutes later, at 12:01:30. Each later one
// is due 301 minutes after the previous run ended: 12:01:40 gives 17:02:40, and 17:02:50 gives
// 22:03:50. One second before each of these there is no plan.
TEST(AutostartSchedule, RepeatChainStopsBeforeTheNextDailyStart) {
  ScopedTimeZone zone("UTC");
  const AutoStartConfig config = config_of("07:00", true, 301);
  AutoStartState state;
  state.last_start_ms = utc_ms(2026, 3, 1, 7, 0, 30);
  // Each success ends 10 seconds after its start; the next is due one step after that.
  const int64_t due[] = {utc_ms(2026, 3, 1, 12, 1, 30), utc_ms(2026, 3, 1, 17, 2, 40),
                         utc_ms(2026, 3, 1, 22, 3, 50)};
  for (int64_t at : due) {
    SCOPED_TRACE(at);
    EXPECT_EQ(autostart_repeat_check(config, state, local_now_at(at - 1000)), std::nullopt);
    auto plan = autostart_repeat_check(config, state, local_now_at(at));
    ASSERT_TRUE(plan);
    // The repeat key names the last success's start time and attempt 0.
    EXPECT_EQ(plan->key, "repeat:" + std::to_string(state.last_start_ms) + ":0");
    EXPECT_EQ(plan->targets, config.run_targets);
    // Recording a success 10 seconds later moves last_start_ms and with it the next due time.
    autostart_state_record(state, *plan, {{WakeTarget::codex, WakeOutcome::ok}}, at + 10000);
  }
  // 03:05:00 plus 5:01 passes the next 07:00: nothing until the daily start.
  for (int64_t at = utc_ms(2026, 3, 2, 3, 5); at < utc_ms(2026, 3, 2, 7, 0); at += 20 * 60 * 1000) {
    EXPECT_EQ(autostart_repeat_check(config, state, local_now_at(at)), std::nullopt) << at;
  }
  AutoStartConfig off = config;
  off.repeat = false;
  // Switching repeat off stops the chain, even at a moment that was due.
  EXPECT_EQ(autostart_repeat_check(off, state, local_now_at(due[0])), std::nullopt);
}

// When yesterday's chain did not reach today, repeats restart from today's 07:00 as base once
// today's window is over. At 10:01:00 there is nothing yet; 20 seconds later comes a plan keyed on
// today's 07:00. A success before yesterday's daily start, or none at all, gives no repeat. A
// success later than now is taken as a clock set back and also restarts from today's base.
TEST(AutostartSchedule, RepeatRestartsFromTheDailyTimeAfterAFailedDay) {
  ScopedTimeZone zone("UTC");
  const AutoStartConfig config = config_of("07:00", true, 301);
  const int64_t today_7 = utc_ms(2026, 3, 2, 7, 0);
  struct Case {
    const char* name;
    int64_t last_start;
    int64_t now;
    std::optional<std::string> key;
  };
  const std::string base_l = "repeat:" + std::to_string(today_7) + ":0";
  const Case cases[] = {
      {"success yesterday afternoon, at 10:01", utc_ms(2026, 3, 1, 15), utc_ms(2026, 3, 2, 10, 1),
       std::nullopt},
      {"success yesterday afternoon, after 10:01", utc_ms(2026, 3, 1, 15),
       utc_ms(2026, 3, 2, 10, 1, 20), base_l},
      {"success before yesterday's 07:00", utc_ms(2026, 3, 1, 6, 59), utc_ms(2026, 3, 2, 10, 2),
       std::nullopt},
      {"never a success", 0, utc_ms(2026, 3, 2, 10, 2), std::nullopt},
      {"a success in the future: the clock went back", utc_ms(2026, 3, 2, 11),
       utc_ms(2026, 3, 2, 10, 2), base_l},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoStartState state;
    state.last_start_ms = c.last_start;
    auto plan = autostart_repeat_check(config, state, local_now_at(c.now));
    EXPECT_EQ(plan ? std::optional(plan->key) : std::nullopt, c.key);
  }
  // A failed repeat is tried again 30 minutes later, at most three times.
  AutoStartState state;
  state.last_start_ms = utc_ms(2026, 3, 1, 15);
  // A failed repeat on today's base that ended at 10:05; its retry is due at 10:35 and covers only
  // codex.
  state.repeat = SlotAttempts{"", today_7, 1, utc_ms(2026, 3, 2, 10, 5), {WakeTarget::codex}, {}};
  EXPECT_EQ(autostart_repeat_check(config, state, local_now_at(utc_ms(2026, 3, 2, 10, 34))),
            std::nullopt);
  auto retry = autostart_repeat_check(config, state, local_now_at(utc_ms(2026, 3, 2, 10, 35)));
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->key, "repeat:" + std::to_string(today_7) + ":1");
  EXPECT_EQ(retry->targets, std::vector<WakeTarget>{WakeTarget::codex});
  // Three attempts is the limit, so no further retry is planned.
  state.repeat->count = 3;
  EXPECT_EQ(autostart_repeat_check(config, state, local_now_at(utc_ms(2026, 3, 2, 11))),
            std::nullopt);
}

// local_instant_ms turns a local date and wall time into UTC milliseconds in the current zone.
// Berlin is UTC+1 in winter and UTC+2 in summer, so 07:00 maps to 06:00 or 05:00 UTC. Apia went
// from UTC-10 to UTC+14: 29 December 07:00 is 17:00 UTC that day, and 31 December 07:00 is 17:00
// UTC on the 30th. 30 December 23:30, moved an hour on, is the 31st's 00:30, which is 10:30 UTC on
// the 30th. INT64_MAX marks no moment.
TEST(AutostartSchedule, LocalInstantsAcrossClockChanges) {
  struct Case {
    const char* zone;
    CivilDate date;
    int h, m;
    int64_t instant;
  };
  const Case cases[] = {
      {"Europe/Berlin", {2026, 1, 15}, 7, 0, utc_ms(2026, 1, 15, 6)},
      {"Europe/Berlin", {2026, 7, 15}, 7, 0, utc_ms(2026, 7, 15, 5)},
      // Skipped by the spring change: one hour later.
      {"Europe/Berlin", {2026, 3, 29}, 2, 30, utc_ms(2026, 3, 29, 1, 30)},
      // Shown twice in autumn: the earlier instant.
      {"Europe/Berlin", {2026, 10, 25}, 2, 30, utc_ms(2026, 10, 25, 0, 30)},
      // A whole day skipped: no moment, unless an hour later is the next day.
      {"Pacific/Apia", {2011, 12, 30}, 7, 0, INT64_MAX},
      {"Pacific/Apia", {2011, 12, 30}, 23, 30, utc_ms(2011, 12, 30, 10, 30)},
      {"Pacific/Apia", {2011, 12, 29}, 7, 0, utc_ms(2011, 12, 29, 17)},
      {"Pacific/Apia", {2011, 12, 31}, 7, 0, utc_ms(2011, 12, 30, 17)},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(local_instant_ms(c.date, c.h, c.m), c.instant)
        << c.zone << " " << date_text_ymd(c.date);
  }
  // Around a change the daily instants are 23 or 25 hours apart.
  ScopedTimeZone berlin("Europe/Berlin");
  // At 08:00 CEST on the spring change day, the last 07:00 is 05:00 UTC and the previous day's is
  // 06:00 UTC, 23 hours earlier; the next is 24 hours later.
  const DailyInstants spring = daily_instants_get("07:00", local_now_at(utc_ms(2026, 3, 29, 6)));
  EXPECT_EQ(spring.last, utc_ms(2026, 3, 29, 5));
  EXPECT_EQ(spring.previous, utc_ms(2026, 3, 28, 6));
  EXPECT_EQ(spring.next, utc_ms(2026, 3, 30, 5));
  // 05:00 UTC on the autumn change day is 06:00 CET, still before 07:00, so last is the day before
  // in summer time, and next comes 25 hours after it.
  const DailyInstants before = daily_instants_get("07:00", local_now_at(utc_ms(2026, 10, 25, 5)));
  EXPECT_EQ(before.last, utc_ms(2026, 10, 24, 5));  // today's 07:00 is still ahead
  EXPECT_EQ(before.next, utc_ms(2026, 10, 25, 6));
}

}  // namespace
}  // namespace tally
