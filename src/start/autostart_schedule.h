// The Auto-Starter's rules as pure functions of the configuration, the state, an instant and
// the local time zone (util/local_time.h): the daily window, the slot day, the daily
// instants, the plans of the daily and repeat checks, the reminder, and the bookkeeping of
// retries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "start/autostart_config.h"
#include "start/autostart_files.h"
#include "util/local_time.h"

namespace tally {

// A daily window lasts from the day's start to three hours later, that last minute whole.
inline constexpr int64_t kWindowMs = 10860000;
inline constexpr int64_t kRetryGapMs = 1800000;        // 30 minutes between attempts
inline constexpr int64_t kRepeatRestartMs = 10860000;  // 3 hours 1 minute after L
inline constexpr uint32_t kAttemptsMax = 3;

// An instant with its local date.
struct LocalNow {
  int64_t t = 0;  // Unix ms
  CivilDate date{1970, 1, 1};
};
LocalNow local_now_at(int64_t unix_ms);

CivilDate civil_date_add(const CivilDate& date, int64_t days);

// The instant of a local date and time: the earlier one when the time occurs twice, one hour
// later when it is skipped, INT64_MAX when that is skipped too.
int64_t local_instant_ms(const CivilDate& date, int hours, int minutes);

// The daily window of a local date: from the day's start (local_instant_ms of the daily time)
// to kWindowMs later; `end` is the first instant after it. Every rule of the schedule, and
// every prediction of it, takes the windows from here, so a start that a clock change moves
// runs when it is announced: a time the spring change skips starts an hour later, a time the
// autumn change repeats starts at its first occurrence, and the window lasts as long either
// way.
struct DailyWindow {
  CivilDate day{1970, 1, 1};
  int64_t start = 0;
  int64_t end = 0;
};
// The windows that have not ended by now, earliest first: the one now is in, if any, then
// those of the next days. A day whose start never comes has none.
std::vector<DailyWindow> daily_windows_ahead(std::string_view time, const LocalNow& now);

// The local date whose daily window holds now, if any.
std::optional<CivilDate> autostart_slot_day(std::string_view time, const LocalNow& now);

// L: the latest daily start not after now; N the one a day later, P a day earlier.
struct DailyInstants {
  int64_t last = 0;
  int64_t next = 0;
  int64_t previous = 0;
};
DailyInstants daily_instants_get(std::string_view time, const LocalNow& now);

// The repeat step in ms: min(max(interval, 60), 1440) minutes.
int64_t repeat_step_ms(int64_t interval_minutes);

// A run the checks decided on.
struct RunPlan {
  std::string key{};  // the slot key
  std::vector<WakeTarget> targets{};
  std::vector<WakeKey> accounts{};
  bool daily = true;
  std::string day{};  // daily: the slot day
  int64_t base = 0;   // repeat: the base instant
  bool operator==(const RunPlan&) const = default;
};
// The next run of each check, and the moment it falls due: now when it is due, else the
// first moment it will be as long as no other run comes first. The checks run a plan when it
// is due; the Auto-Starter view announces the earlier of the two moments.
struct NextRun {
  int64_t at = 0;
  RunPlan plan{};
};
std::optional<NextRun> autostart_daily_next(const AutoStartConfig& config,
                                            const AutoStartState& state, const LocalNow& now);
std::optional<NextRun> autostart_repeat_next(const AutoStartConfig& config,
                                             const AutoStartState& state, const LocalNow& now);
std::optional<RunPlan> autostart_daily_check(const AutoStartConfig& config,
                                             const AutoStartState& state, const LocalNow& now);
std::optional<RunPlan> autostart_repeat_check(const AutoStartConfig& config,
                                              const AutoStartState& state, const LocalNow& now);

// The next Antigravity reminder: the moment it falls due and its slot day, as a date text.
struct NextRemind {
  int64_t at = 0;
  std::string day{};
};
std::optional<NextRemind> autostart_remind_next(const AutoStartConfig& config,
                                                std::string_view last_remind_date,
                                                const LocalNow& now);
// The slot day of a reminder due now, as a date text.
std::optional<std::string> autostart_remind_due(const AutoStartConfig& config,
                                                std::string_view last_remind_date,
                                                const LocalNow& now);

// A run succeeded: at least one `ok` and nothing else but `notReady`.
bool run_succeeded(const std::vector<TargetResult>& results);
uint32_t attempt_count_next(const std::vector<TargetResult>& results, uint32_t previous);
struct RetryLists {
  std::vector<WakeTarget> targets{};
  std::vector<std::string> accounts{};
};
RetryLists retry_lists_build(const std::vector<TargetResult>& results, const RetryLists& previous);
struct PlanTargets {
  std::vector<WakeTarget> targets{};
  std::vector<WakeKey> accounts{};
};
PlanTargets retry_targets_filter(const AutoStartConfig& config, const RetryLists& retry);

// What a finished run does to the state, whose `now` is the run's end (t2).
void autostart_state_record(AutoStartState& state, const RunPlan& plan,
                            const std::vector<TargetResult>& results, int64_t t2);

}  // namespace tally
