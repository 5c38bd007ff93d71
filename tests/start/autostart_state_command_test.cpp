/*
 * Checks the predictions behind the auto-start state command and the JSON that command answers.
 * autostart_next_predict and autostart_remind_predict are driven directly from a config, a state
 * and a LocalNow. The fixture then writes settings.json and the saved state under the data folder,
 * fixes the clock at 2026-03-01 08:00 UTC, and compares autostart_state's answer. A prediction
 * answers now when a start is already due; it gives the next daily time when today is done, has
 * failed three times or is past its window; and it gives nothing when switched off or without
 * targets.
 */
#include "start/autostart_state_command.h"

#include <chrono>

#include "accounts/accounts_file.h"
#include "start/start_fixture.h"
#include "util/clock.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// The same UTC millisecond builder as in the schedule tests, so every expectation is an exact
// instant.
int64_t state_utc_ms(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return (sys_days{year{y} / mo / d}.time_since_epoch().count() * 86400 + h * 3600 + mi * 60 + s) *
         1000;
}

// An enabled daily config with one run target at the default time, which the cases show to be
// 07:00.
AutoStartConfig state_config_of(bool repeat = false) {
  AutoStartConfig c;
  c.on = true;
  c.repeat = repeat;
  c.run_targets = {WakeTarget::claudeCode};
  return c;
}

TEST(AutostartPrediction, NextStartAndReminder) {
  ScopedTimeZone zone("UTC");
  const int64_t tomorrow_7 = state_utc_ms(2026, 3, 2, 7);
  AutoStartState failed_once;
  failed_once.daily = SlotAttempts{"2026-03-01", 0, 1, state_utc_ms(2026, 3, 1, 7, 5), {}, {}};
  AutoStartState failed_thrice = failed_once;
  failed_thrice.daily->count = 3;
  AutoStartState ran;
  ran.last_run_date = "2026-03-01";
  ran.last_start_ms = state_utc_ms(2026, 3, 1, 7, 0, 30);
  AutoStartState never;
  struct Case {
    const char* name;
    AutoStartConfig config;
    AutoStartState state;
    int64_t now;
    std::optional<int64_t> next;
  };
  AutoStartConfig off = state_config_of();
  off.on = false;
  AutoStartConfig no_targets = state_config_of();
  no_targets.run_targets.clear();
  // With the default 07:00, a failure that ended at 07:05 predicts the retry at 07:35, and a start
  // or retry already due answers now itself. After a 07:00:30 success with repeat on, the next
  // start is 301 minutes later, at 12:01:30.
  const Case cases[] = {
      {"off", off, never, state_utc_ms(2026, 3, 1, 8), std::nullopt},
      {"no targets", no_targets, never, state_utc_ms(2026, 3, 1, 8), std::nullopt},
      {"due now", state_config_of(), never, state_utc_ms(2026, 3, 1, 8),
       state_utc_ms(2026, 3, 1, 8)},
      {"window over", state_config_of(), never, state_utc_ms(2026, 3, 1, 10, 30), tomorrow_7},
      {"before the window", state_config_of(), never, state_utc_ms(2026, 3, 1, 6),
       state_utc_ms(2026, 3, 1, 7)},
      {"retry after a failure", state_config_of(), failed_once, state_utc_ms(2026, 3, 1, 7, 6),
       state_utc_ms(2026, 3, 1, 7, 35)},
      {"retry due", state_config_of(), failed_once, state_utc_ms(2026, 3, 1, 7, 40),
       state_utc_ms(2026, 3, 1, 7, 40)},
      {"three failures", state_config_of(), failed_thrice, state_utc_ms(2026, 3, 1, 8), tomorrow_7},
      {"done today", state_config_of(), ran, state_utc_ms(2026, 3, 1, 8), tomorrow_7},
      {"the next repeat", state_config_of(true), ran, state_utc_ms(2026, 3, 1, 8),
       state_utc_ms(2026, 3, 1, 12, 1, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(autostart_next_predict(c.config, c.state, local_now_at(c.now)), c.next);
  }

  // Reminders follow the same daily time. One is due now at 08:00 if none was given today; once
  // last_remind_date is today the next is tomorrow's 07:00; without remind targets there is none.
  AutoStartConfig remind = state_config_of();
  remind.remind_targets = {WakeTarget::antigravityGemini};
  const LocalNow eight = local_now_at(state_utc_ms(2026, 3, 1, 8));
  EXPECT_EQ(autostart_remind_predict(remind, never, eight), eight.t);
  AutoStartState reminded;
  reminded.last_remind_date = "2026-03-01";
  EXPECT_EQ(autostart_remind_predict(remind, reminded, eight), tomorrow_7);
  EXPECT_EQ(autostart_remind_predict(state_config_of(), never, eight), std::nullopt);
}

class AutostartStateCommand : public test::StartTest {
 protected:
  void auto_start(const json& value) {
    put(data_dir() / "settings.json", json_dump(json{{"autoStart", value}}));
  }
  // The fixture clock stays at 08:00 UTC, inside the default 07:00 window, unless a test moves it.
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(state_utc_ms(2026, 3, 1, 8));
  ScopedClock scoped_clock_{clock_};
  ScopedTimeZone zone_{"UTC"};
};

TEST_F(AutostartStateCommand, AnswersEveryKeyAlsoWhenOff) {
  // A saved state that is not JSON still yields every key, with null wherever nothing is known.
  put(data_dir() / "autostart-state.json", "{not json");
  EXPECT_EQ(autostart_state(),
            (json{{"last", nullptr},
                  {"next", nullptr},
                  {"nextRemind", nullptr},
                  {"now", state_utc_ms(2026, 3, 1, 8)},
                  {"offers", {{"antigravity", true}, {"claudeCode", false}, {"codex", false}}},
                  {"perDay", 4}}));

  // A target written as tool@name selects that account; an interval of 1:00 gives 24 starts per
  // day, and 24:00 gives 1.
  auto_start({{"on", true}, {"targets", {"claudeCode", "codex@codex-2"}}, {"interval", "1:00"}});
  ASSERT_EQ(accounts_write(data_dir(), {{"codex-2", AccountTool::codex, 1, {}, {}}}), "");
  AutoStartState s;
  // A failed run with an account, a reason and a model is saved so the answer's last block can be
  // checked field by field.
  s.last = LastRun{state_utc_ms(2026, 3, 1, 7, 5),
                   {{WakeTarget::codex, WakeOutcome::exit, 1, WakeReason::limit, "m", "codex-2"}},
                   false,
                   true};
  ASSERT_EQ(autostart_state_save(data_dir(), s), "");
  const json answer = autostart_state();
  EXPECT_EQ(answer["next"], state_utc_ms(2026, 3, 1, 8));
  EXPECT_EQ(answer["perDay"], 24);
  EXPECT_EQ(answer["offers"]["accounts"], (json{{"codex-2", false}}));
  EXPECT_EQ(answer["last"],
            json::parse(R"({"at":)" + std::to_string(state_utc_ms(2026, 3, 1, 7, 5)) +
                        R"(,"counted":false,"results":[{"account":"codex-2","code":1,)"
                        R"("model":"m","outcome":"exit","reason":"limit","target":"codex"}],)"
                        R"("retry":true})"));
  auto_start({{"on", true}, {"targets", {"claudeCode"}}, {"interval", "24:00"}});
  EXPECT_EQ(autostart_state()["perDay"], 1);
}

TEST_F(AutostartStateCommand, ASkippedDayIsPassedOver) {
  // In Samoa the 30th of December 2011 was skipped: after the 29th's window the next start is
  // the 31st's, the one that runs.
  ScopedTimeZone apia("Pacific/Apia");
  clock_->set_wall_ms(state_utc_ms(2011, 12, 30, 0));  // the 29th, 14:00
  auto_start({{"on", true}, {"targets", {"claudeCode"}}});
  const json answer = autostart_state();
  EXPECT_EQ(answer["next"], state_utc_ms(2011, 12, 30, 17));  // the 31st, 07:00
  EXPECT_EQ(answer["now"], state_utc_ms(2011, 12, 30, 0));
}

}  // namespace
}  // namespace tally
