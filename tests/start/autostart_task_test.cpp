#include "start/autostart_task.h"

#include <chrono>
#include <future>
#include <thread>

#include "core/refresh.h"
#include "start/autostart_files.h"
#include "start/autostart_state_command.h"
#include "start/start_fixture.h"
#include "util/clock.h"
#include "util/ending.h"
#include "util/local_time.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int64_t tick_utc_ms(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return (sys_days{year{y} / mo / d}.time_since_epoch().count() * 86400 + h * 3600 + mi * 60 + s) *
         1000;
}

constexpr const char* kCodexCache =
    R"({"at":1,"data":{"rateLimits":{"primary":{"usedPercent":5,"windowDurationMins":300}}}})";

// A scheduled run: its slot key and the tick it ran at.
struct TimedRun {
  std::string slot;
  int64_t at;
  bool operator==(const TimedRun&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TimedRun& run) {
  return out << run.slot << " at " << run.at;
}

// Claude Code and Codex signed in with readings; Antigravity's `agy` on the PATH; the clock
// and the zone are the test's.
class AutostartTask : public test::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    autostart_claims_forget();
    put(data_dir() / "last-claude.json", R"({"at":1,"data":{}})");
    put(data_dir() / "last-codex.json", kCodexCache);
  }
  void TearDown() override {
    autostart_claims_forget();
    StartTest::TearDown();
  }
  void auto_start(const json& value) {
    put(data_dir() / "settings.json", json_dump(json{{"autoStart", value}}));
  }
  // Ticks every `step` from `from` while before `to`.
  void ticks(int64_t from, int64_t to, std::chrono::milliseconds step = 20s) {
    for (int64_t at = from; at < to; at += step.count()) {
      clock_->set_wall_ms(at);
      autostart_tick();
    }
  }
  // The slot keys of the runs in poll.log, in order.
  std::vector<std::string> slots() const {
    std::vector<std::string> out;
    for (const auto& line : log_lines("autostart slot=")) {
      out.push_back(line.substr(15, line.find(' ', 15) - 15));
    }
    return out;
  }
  AutoStartState state() const { return autostart_state_load(data_dir()); }

  // Ticks as `ticks` does while the Auto-Starter view watches: the start its block announces
  // (the state command's `next`) runs at the first tick from that moment on, and not before;
  // while none runs, the announced moment stays where it was. Answers the runs and when they
  // ran.
  std::vector<TimedRun> ticks_as_announced(int64_t from, int64_t to,
                                           std::chrono::milliseconds step) {
    std::vector<TimedRun> out;
    json announced = nullptr;
    bool first = true;
    for (int64_t at = from; at < to; at += step.count()) {
      clock_->set_wall_ms(at);
      const json next = autostart_state()["next"];
      if (!first) {
        EXPECT_EQ(next,
                  announced.is_null() ? announced : json(std::max(announced.get<int64_t>(), at)))
            << "at " << at;
      }
      const bool due = next.is_number() && next.get<int64_t>() <= at;
      const std::size_t before = slots().size();
      autostart_tick();
      const auto now = slots();
      EXPECT_EQ(now.size() > before, due) << "at " << at << ", announced " << next;
      if (now.size() > before) out.push_back({now.back(), at});
      announced = autostart_state()["next"];
      first = false;
    }
    return out;
  }

  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(0);
  ScopedClock scoped_clock_{clock_};
};

TEST_F(AutostartTask, ADailyStartRunsAtTheFirstTickInsideTheWindowOnly) {
  ScopedTimeZone zone("UTC");
  auto_start({{"on", true}, {"targets", {"claudeCode", "codex"}}, {"time", "07:00"}});
  ticks(tick_utc_ms(2026, 3, 1, 9, 30), tick_utc_ms(2026, 3, 1, 9, 31));
  EXPECT_EQ(slots(), std::vector<std::string>{"daily:2026-03-01:0"});
  EXPECT_EQ(log_lines("autostart").back(),
            R"(autostart slot=daily:2026-03-01:0 results=[{"target":"claudeCode","outcome":"ok"},)"
            R"({"target":"codex","outcome":"ok"}])");
  EXPECT_EQ(runs(claude_dir()).size(), 1u);
  EXPECT_EQ(runs(codex_dir()).size(), 1u);
  EXPECT_EQ(sink_->payloads("autostart"), std::vector<std::string>{"null"});
  EXPECT_TRUE(sink_->wait_for("snapshot", 1));  // fresh figures were asked for
  const AutoStartState s = state();
  EXPECT_EQ(s.last_run_date, "2026-03-01");
  EXPECT_EQ(s.last_start_ms, tick_utc_ms(2026, 3, 1, 9, 30));
  ASSERT_TRUE(s.last);
  EXPECT_TRUE(s.last->counted);

  // A program started after the window runs nothing that day.
  fs::remove(data_dir() / "autostart-state.json");
  ticks(tick_utc_ms(2026, 3, 2, 10, 1), tick_utc_ms(2026, 3, 2, 12, 0), 60s);
  EXPECT_EQ(slots().size(), 1u);
}

// A start the program's end cuts went no way of its own: its slot records no outcome, and
// poll.log has no line of it.
TEST_F(AutostartTask, AStartTheEndCutsRecordsNothing) {
  ScopedTimeZone zone("UTC");
  auto_start({{"on", true}, {"targets", {"claudeCode"}}, {"time", "07:00"}});
  put(claude_dir() / "start", "hang");
  clock_->set_wall_ms(tick_utc_ms(2026, 3, 1, 9, 30));
  auto tick = std::async(std::launch::async, [] { autostart_tick(); });
  ASSERT_TRUE(test::eventually([&] { return fs::exists(claude_dir() / "grandchild.pid"); }));
  program_ending_begin();
  struct EndingReset {
    ~EndingReset() { program_ending_reset(); }
  } reset;
  ASSERT_EQ(tick.wait_for(30s), std::future_status::ready);
  tick.get();
  EXPECT_EQ(poll_log(), "");
  EXPECT_FALSE(state().last);
  EXPECT_EQ(state().last_run_date, "");
  EXPECT_TRUE(sink_->payloads("autostart").empty());
}

TEST_F(AutostartTask, AFailedTargetAloneIsTriedAgainHalfAnHourLater) {
  ScopedTimeZone zone("UTC");
  auto_start({{"on", true}, {"targets", {"claudeCode", "codex"}}});
  put(codex_dir() / "start", "exit 1 boom");
  ticks(tick_utc_ms(2026, 3, 1, 6, 59), tick_utc_ms(2026, 3, 1, 7, 0, 20));
  const AutoStartState failed = state();
  ASSERT_TRUE(failed.daily);
  EXPECT_EQ(failed.daily->count, 1u);
  EXPECT_EQ(failed.daily->retry, std::vector<WakeTarget>{WakeTarget::codex});
  EXPECT_TRUE(failed.last->retry);

  put(codex_dir() / "start", "ok");
  ticks(tick_utc_ms(2026, 3, 1, 7, 0, 20), tick_utc_ms(2026, 3, 1, 7, 30, 20));
  EXPECT_EQ(slots(), (std::vector<std::string>{"daily:2026-03-01:0", "daily:2026-03-01:1"}));
  EXPECT_EQ(log_lines("autostart").back(),
            R"(autostart slot=daily:2026-03-01:1 results=[{"target":"codex","outcome":"ok"}])");
  EXPECT_EQ(runs(claude_dir()).size(), 1u);
  EXPECT_EQ(state().last_run_date, "2026-03-01");
  EXPECT_EQ(state().daily, std::nullopt);
}

TEST_F(AutostartTask, OneDailyStartPerDayAcrossClockChanges) {
  auto_start({{"on", true}, {"targets", {"claudeCode"}}, {"time", "02:30"}});
  {
    ScopedTimeZone zone("Europe/Berlin");
    // Spring: 02:30 does not exist on the 29th; the start comes an hour later, at 03:30.
    // Autumn: 02:30 comes twice on the 25th; one start.
    ticks(tick_utc_ms(2026, 3, 27, 22), tick_utc_ms(2026, 3, 30, 22), 60s);
    ticks(tick_utc_ms(2026, 10, 23, 22), tick_utc_ms(2026, 10, 26, 23), 60s);
  }
  EXPECT_EQ(slots(), (std::vector<std::string>{"daily:2026-03-28:0", "daily:2026-03-29:0",
                                               "daily:2026-03-30:0", "daily:2026-10-24:0",
                                               "daily:2026-10-25:0", "daily:2026-10-26:0"}));
  EXPECT_EQ(runs(claude_dir()).size(), 6u);
}

// New York skips 02:00-03:00 on 8 March 2026 and goes through 01:00-02:00 twice on 1 November.
TEST_F(AutostartTask, StartsRunWhenAnnouncedAcrossClockChanges) {
  ScopedTimeZone zone("America/New_York");
  // Spring: 02:30 does not exist; the day's start is an hour later, 03:30 EDT, and the repeats
  // follow it. The last one of the day would reach past the next start.
  auto_start({{"on", true},
              {"targets", {"claudeCode"}},
              {"time", "2:30"},
              {"repeat", true},
              {"interval", "5:01"}});
  const int64_t spring_start = tick_utc_ms(2026, 3, 8, 7, 30);
  const int64_t step = 301 * 60000;
  EXPECT_EQ(
      ticks_as_announced(tick_utc_ms(2026, 3, 7, 12), tick_utc_ms(2026, 3, 9, 11), 60s),
      (std::vector<TimedRun>{
          {"daily:2026-03-08:0", spring_start},
          {"repeat:" + std::to_string(spring_start) + ":0", spring_start + step},
          {"repeat:" + std::to_string(spring_start + step) + ":0", spring_start + 2 * step},
          {"repeat:" + std::to_string(spring_start + 2 * step) + ":0", spring_start + 3 * step},
          {"daily:2026-03-09:0", tick_utc_ms(2026, 3, 9, 6, 30)}}));

  // Autumn: 01:30 comes twice; the day's start is the first, and the failed attempts are
  // tried again half an hour apart inside a window of the same length, the second hour
  // included.
  fs::remove(data_dir() / "autostart-state.json");
  auto_start({{"on", true}, {"targets", {"claudeCode", "codex"}}, {"time", "01:30"}});
  put(codex_dir() / "start", "exit 1 boom");
  EXPECT_EQ(ticks_as_announced(tick_utc_ms(2026, 10, 31, 12), tick_utc_ms(2026, 11, 1, 12), 60s),
            (std::vector<TimedRun>{{"daily:2026-11-01:0", tick_utc_ms(2026, 11, 1, 5, 30)},
                                   {"daily:2026-11-01:1", tick_utc_ms(2026, 11, 1, 6, 0)},
                                   {"daily:2026-11-01:2", tick_utc_ms(2026, 11, 1, 6, 30)}}));
  // Started late that day, the attempts end with the window, three hours after the first
  // 01:30: at 03:30 EST.
  fs::remove(data_dir() / "autostart-state.json");
  autostart_claims_forget();
  EXPECT_EQ(ticks_as_announced(tick_utc_ms(2026, 11, 1, 7, 50), tick_utc_ms(2026, 11, 1, 10), 60s),
            (std::vector<TimedRun>{{"daily:2026-11-01:0", tick_utc_ms(2026, 11, 1, 7, 50)},
                                   {"daily:2026-11-01:1", tick_utc_ms(2026, 11, 1, 8, 20)}}));
}

TEST_F(AutostartTask, ASkippedDayGetsNoStart) {
  ScopedTimeZone zone("Pacific/Apia");
  auto_start({{"on", true}, {"targets", {"claudeCode"}}, {"time", "07:00"}, {"repeat", true}});
  // Samoa went from 2011-12-29 straight to 2011-12-31.
  ticks(tick_utc_ms(2011, 12, 28, 10), tick_utc_ms(2012, 1, 1, 10), 60s);
  std::vector<std::string> daily;
  for (const auto& s : slots()) {
    if (s.rfind("daily:", 0) == 0) daily.push_back(s);
  }
  EXPECT_EQ(daily, (std::vector<std::string>{"daily:2011-12-28:0", "daily:2011-12-29:0",
                                             "daily:2011-12-31:0", "daily:2012-01-01:0"}));
}

TEST_F(AutostartTask, RemindsOfAntigravityOncePerDayAndNeverRunsIt) {
  ScopedTimeZone zone("UTC");
  auto_start({{"on", true}, {"targets", {"antigravityGemini"}}, {"agyMode", "auto"}});
  ticks(tick_utc_ms(2026, 3, 1, 6, 59), tick_utc_ms(2026, 3, 1, 8, 0));
  ticks(tick_utc_ms(2026, 3, 2, 6, 59), tick_utc_ms(2026, 3, 2, 7, 1));
  EXPECT_EQ(sink_->payloads("autostart-remind"),
            (std::vector<std::string>{R"({"time":"07:00"})", R"({"time":"07:00"})"}));
  EXPECT_EQ(state().last_remind_date, "2026-03-02");
  EXPECT_EQ(log_lines("autostart"), (std::vector<std::string>{"autostart remind antigravity",
                                                              "autostart remind antigravity"}));
  EXPECT_TRUE(runs(agy_dir()).empty());
}

TEST_F(AutostartTask, AClaimedSlotRunsOnceWhenNothingCanBeSaved) {
  ScopedTimeZone zone("UTC");
  auto_start({{"on", true}, {"targets", {"claudeCode", "antigravityClaude"}}});
  // Neither state nor slot file can be written: folders stand in their place.
  fs::create_directories(data_dir() / "autostart-state.json");
  fs::create_directories(data_dir() / "autostart-slot.json");
  ticks(tick_utc_ms(2026, 3, 1, 7, 0), tick_utc_ms(2026, 3, 1, 7, 30));
  EXPECT_EQ(runs(claude_dir()).size(), 1u);
  EXPECT_EQ(slots(), std::vector<std::string>{"daily:2026-03-01:0"});
  EXPECT_EQ(sink_->payloads("autostart-remind").size(), 1u);
}

TEST_F(AutostartTask, NothingHappensInDemoModeOrWhenSwitchedOff) {
  ScopedTimeZone zone("UTC");
  auto_start({{"on", false}, {"targets", {"claudeCode"}}});
  ticks(tick_utc_ms(2026, 3, 1, 7, 0), tick_utc_ms(2026, 3, 1, 7, 5));
  auto_start({{"on", true}, {"targets", {"claudeCode"}}});
  refresh_flags().demo = true;
  ticks(tick_utc_ms(2026, 3, 1, 7, 5), tick_utc_ms(2026, 3, 1, 7, 10));
  EXPECT_TRUE(runs(claude_dir()).empty());
  EXPECT_FALSE(fs::exists(data_dir() / "autostart-state.json"));
  // Demo mode off again inside the window: the start runs.
  refresh_flags().demo = false;
  ticks(tick_utc_ms(2026, 3, 1, 7, 10), tick_utc_ms(2026, 3, 1, 7, 11));
  EXPECT_EQ(runs(claude_dir()).size(), 1u);
}

TEST_F(AutostartTask, TheTaskTicksUntilStopped) {
  ScopedTimeZone zone("UTC");
  clock_->set_wall_ms(tick_utc_ms(2026, 3, 1, 7, 0));
  auto_start({{"on", true}, {"targets", {"claudeCode"}}});
  StopSignal stop;
  std::thread task([&] { autostart_task(stop, 5ms); });
  EXPECT_TRUE(sink_->wait_for("autostart", 1));
  stop.request();
  task.join();
  EXPECT_EQ(runs(claude_dir()).size(), 1u);
}

}  // namespace
}  // namespace tally
