/*
 * Decides when the daily run, the repeat run and the reminder fall due, and updates the state
 * after a run. Every timing starts from the local daily windows of daily_windows_ahead or the
 * instants L, N and P of daily_instants_get, both built on local_instant_ms. The *_next functions
 * compute a plan and its moment; the *_check and remind_due functions return it only when that
 * moment is not after now. attempt_next links each check to the state's attempt record, and
 * autostart_state_record writes the results back, so the next call sees the attempt count, retry
 * lists and last success.
 */
#include "start/autostart_schedule.h"

#include <algorithm>
#include <climits>

#include "util/saturate.h"

namespace tally {

namespace {

constexpr int64_t kMsPerMinute = 60000;
// How many days past today the windows are looked through: the next start is at most a day
// away unless a day is done already (a clock set back) or skipped.
constexpr int64_t kDaysAhead = 3;

// A time that hhmm_parse refuses is read as 07:00, the configuration's default, so every check
// still has a daily time.
std::pair<int, int> clock_of(std::string_view time) {
  return hhmm_parse(time).value_or(std::make_pair(7, 0));
}

// A check's next attempt at its slot: the retry lists of a record of the same slot, no
// earlier than the gap after its last attempt; else everything. Nothing when the slot has had
// its attempts or nothing is left to start.
struct Attempt {
  PlanTargets targets;
  uint32_t count = 0;
  // INT64_MIN leaves a first attempt without a lower bound when std::max picks the moment.
  int64_t earliest = INT64_MIN;
};
// Example: a record of the same slot with count 1 and last_ms 1000000 gives count 1 and earliest
// 2800000, while count 3 gives nothing. Retry lists that keep no configured target also give
// nothing.
std::optional<Attempt> attempt_next(const AutoStartConfig& config,
                                    const std::optional<SlotAttempts>& record, bool same_slot) {
  Attempt a;
  // A record of another slot is ignored, so a new day or base starts at count 0 with every
  // configured target.
  if (record && same_slot) {
    if (record->count >= kAttemptsMax) return std::nullopt;
    a.targets = retry_targets_filter(config, {record->retry, record->retry_accounts});
    a.count = record->count;
    a.earliest = sat_add(record->last_ms, kRetryGapMs);
  } else {
    a.targets = {config.run_targets, config.account_targets};
  }
  if (a.targets.targets.empty() && a.targets.accounts.empty()) return std::nullopt;
  return a;
}

bool has_targets(const AutoStartConfig& config) {
  return !config.run_targets.empty() || !config.account_targets.empty();
}

}  // namespace

LocalNow local_now_at(int64_t unix_ms) {
  // Without a local offset, the Unix instant itself serves as the wall time.
  const int64_t wall = local_wall_of(unix_ms).value_or(unix_ms);
  LocalNow now;
  now.t = unix_ms;
  now.date = civil_from_days(floor_div(wall, kMsPerDay));
  return now;
}

CivilDate civil_date_add(const CivilDate& date, int64_t days) {
  return civil_from_days(days_from_civil(date.year, date.month, date.day) + days);
}

int64_t local_instant_ms(const CivilDate& date, int hours, int minutes) {
  // Wall seconds are the day count times 86400 plus the clock time, added with saturation so far
  // dates cannot wrap. A skipped wall time is tried once more an hour later; for example, a
  // missing 02:30 becomes 03:30.
  const int64_t wall =
      sat_add(sat_mul(days_from_civil(date.year, date.month, date.day), int64_t{86400}),
              int64_t{hours} * 3600 + int64_t{minutes} * 60);
  for (int64_t shift : {int64_t{0}, int64_t{3600}}) {
    if (auto secs = local_wall_to_unix(sat_add(wall, shift))) return sat_mul(*secs, int64_t{1000});
  }
  return INT64_MAX;
}

std::vector<DailyWindow> daily_windows_ahead(std::string_view time, const LocalNow& now) {
  const auto [h, m] = clock_of(time);
  std::vector<DailyWindow> out;
  // Yesterday's window can reach past midnight; a day's start moved by a clock change stays
  // within a day of its date.
  for (int64_t offset = -1; offset <= kDaysAhead; ++offset) {
    const CivilDate day = civil_date_add(now.date, offset);
    const int64_t start = local_instant_ms(day, h, m);
    if (start == INT64_MAX) continue;
    const int64_t end = sat_add(start, kWindowMs);
    if (end <= now.t) continue;
    out.push_back({day, start, end});
  }
  return out;
}

// The windows come earliest first and none has ended, so the first whose start is not after now
// holds now. If even the first start is later, now lies between windows.
std::optional<CivilDate> autostart_slot_day(std::string_view time, const LocalNow& now) {
  for (const DailyWindow& w : daily_windows_ahead(time, now)) {
    if (w.start <= now.t) return w.day;
  }
  return std::nullopt;
}

// Example: with time 07:00 and now 06:00, today's start has not come, so L is yesterday 07:00, N
// today 07:00 and P the day before yesterday 07:00.
DailyInstants daily_instants_get(std::string_view time, const LocalNow& now) {
  const auto [h, m] = clock_of(time);
  CivilDate d = now.date;
  if (now.t < local_instant_ms(d, h, m)) d = civil_date_add(d, -1);
  return DailyInstants{local_instant_ms(d, h, m), local_instant_ms(civil_date_add(d, 1), h, m),
                       local_instant_ms(civil_date_add(d, -1), h, m)};
}

// Example: 30 is raised to 60, giving 3600000; the default 301 gives 18060000; 2000 is cut to
// 1440, giving 86400000.
int64_t repeat_step_ms(int64_t interval_minutes) {
  return std::clamp<int64_t>(interval_minutes, 60, 1440) * kMsPerMinute;
}

// Passes over a day that already succeeded (last_run_date), a day whose attempts are used up, and
// a day whose next attempt would fall after its window, then goes on to the next day's window.
std::optional<NextRun> autostart_daily_next(const AutoStartConfig& config,
                                            const AutoStartState& state, const LocalNow& now) {
  if (!has_targets(config)) return std::nullopt;
  for (const DailyWindow& w : daily_windows_ahead(config.time, now)) {
    std::string day = date_text_ymd(w.day);
    if (day == state.last_run_date) continue;
    const bool same = state.daily && state.daily->date == day;
    auto attempt = attempt_next(config, state.daily, same);
    if (!attempt) continue;
    // Attempts are made only inside the window.
    const int64_t at = std::max({now.t, w.start, attempt->earliest});
    // Example: with the window 07:00–10:01 and a last failure at 09:40, the earliest retry is
    // 10:10, past the end, so that day gets no further attempt.
    if (at >= w.end) continue;
    NextRun next;
    next.at = at;
    // The attempt count makes every retry of a day its own key, such as "daily:<day>:1" for the
    // second attempt.
    next.plan.key = "daily:" + day + ":" + std::to_string(attempt->count);
    next.plan.targets = std::move(attempt->targets.targets);
    next.plan.accounts = std::move(attempt->targets.accounts);
    next.plan.daily = true;
    next.plan.day = std::move(day);
    return next;
  }
  return std::nullopt;
}

std::optional<NextRun> autostart_repeat_next(const AutoStartConfig& config,
                                             const AutoStartState& state, const LocalNow& now) {
  if (!config.on || !config.repeat || !has_targets(config)) return std::nullopt;
  const DailyInstants di = daily_instants_get(config.time, now);
  const int64_t w = repeat_step_ms(config.interval);
  const int64_t b = state.last_start_ms;
  const int64_t t = now.t;
  // A chain goes on one step after its last success; without a success since L it starts
  // again from L once L's window has closed, when the last success is no older than P.
  int64_t base = 0, from = 0;
  // Chain case: the last success lies in [L, t], so the next step is one interval after it.
  // Example: with a success at 12:06 and an interval of 301, `from` is 17:07.
  if (di.last <= b && b <= t) {
    base = b;
    from = sat_add(b, w);
  } else {
    // A last success before P is too old, so repeats wait for a new success. Otherwise the chain
    // restarts from L at L + kRepeatRestartMs + 1 ms, which is 10:01 and 1 ms for an L of 07:00.
    if (b < di.previous) return std::nullopt;
    base = di.last;
    from = sat_add(di.last, kRepeatRestartMs + 1);
  }
  // The record belongs to this chain only when its base matches, so a new base starts at count 0.
  const bool same = state.repeat && state.repeat->base == base;
  auto attempt = attempt_next(config, state.repeat, same);
  if (!attempt) return std::nullopt;
  const int64_t at = std::max({t, from, attempt->earliest});
  // The step after a repeat never reaches past the next daily start.
  if (sat_add(at, w) > di.next) return std::nullopt;
  NextRun next;
  next.at = at;
  // The key holds the base instant and the attempt count, so each chain step and each retry is its
  // own slot.
  next.plan.key = "repeat:" + std::to_string(base) + ":" + std::to_string(attempt->count);
  next.plan.targets = std::move(attempt->targets.targets);
  next.plan.accounts = std::move(attempt->targets.accounts);
  next.plan.daily = false;
  next.plan.base = base;
  return next;
}

std::optional<RunPlan> autostart_daily_check(const AutoStartConfig& config,
                                             const AutoStartState& state, const LocalNow& now) {
  auto next = autostart_daily_next(config, state, now);
  // A plan is due only when its moment is not after now; a later moment returns nothing here.
  if (!next || next->at > now.t) return std::nullopt;
  return std::move(next->plan);
}

std::optional<RunPlan> autostart_repeat_check(const AutoStartConfig& config,
                                              const AutoStartState& state, const LocalNow& now) {
  auto next = autostart_repeat_next(config, state, now);
  if (!next || next->at > now.t) return std::nullopt;
  return std::move(next->plan);
}

std::optional<NextRemind> autostart_remind_next(const AutoStartConfig& config,
                                                std::string_view last_remind_date,
                                                const LocalNow& now) {
  // Needs `on` and at least one remind target. The first window whose day is not last_remind_date
  // falls due at its start, or now if that start has passed.
  if (!config.on || config.remind_targets.empty()) return std::nullopt;
  for (const DailyWindow& w : daily_windows_ahead(config.time, now)) {
    std::string day = date_text_ymd(w.day);
    if (day != last_remind_date) return NextRemind{std::max(now.t, w.start), std::move(day)};
  }
  return std::nullopt;
}

std::optional<std::string> autostart_remind_due(const AutoStartConfig& config,
                                                std::string_view last_remind_date,
                                                const LocalNow& now) {
  auto next = autostart_remind_next(config, last_remind_date, now);
  if (!next || next->at > now.t) return std::nullopt;
  return std::move(next->day);
}

// Example: [ok, notReady] succeeds; [notReady] alone, ok together with any other outcome, and an
// empty list do not.
bool run_succeeded(const std::vector<TargetResult>& results) {
  bool ok = false;
  for (const auto& r : results) {
    if (r.outcome == WakeOutcome::ok) {
      ok = true;
    } else if (r.outcome != WakeOutcome::notReady) {
      return false;
    }
  }
  return ok;
}

// When every non-ok result is notReady, the count jumps to kAttemptsMax, so no retry follows.
// Otherwise it grows by one, held at UINT32_MAX. Example: previous 1 with one error gives 2;
// [notReady] gives 3.
uint32_t attempt_count_next(const std::vector<TargetResult>& results, uint32_t previous) {
  bool failed = false, all_not_ready = true;
  for (const auto& r : results) {
    if (r.outcome == WakeOutcome::ok) continue;
    failed = true;
    all_not_ready = all_not_ready && r.outcome == WakeOutcome::notReady;
  }
  if (failed && all_not_ready) return kAttemptsMax;
  return previous == UINT32_MAX ? previous : previous + 1;
}

// Narrows the lists only after a partial failure; when all or none failed, the previous lists are
// kept. Failed account results go in by account, the others by target, and notReady is left out.
// Both lists are sorted and freed of repeats. Example: A ok and B error give targets [B].
RetryLists retry_lists_build(const std::vector<TargetResult>& results, const RetryLists& previous) {
  const auto failed = static_cast<std::size_t>(std::count_if(
      results.begin(), results.end(), [](const auto& r) { return r.outcome != WakeOutcome::ok; }));
  if (failed == 0 || failed == results.size()) return previous;
  RetryLists out;
  for (const auto& r : results) {
    if (r.outcome == WakeOutcome::ok || r.outcome == WakeOutcome::notReady) continue;
    if (r.account) {
      out.accounts.push_back(*r.account);
    } else {
      out.targets.push_back(r.target);
    }
  }
  std::sort(out.targets.begin(), out.targets.end());
  out.targets.erase(std::unique(out.targets.begin(), out.targets.end()), out.targets.end());
  std::sort(out.accounts.begin(), out.accounts.end());
  out.accounts.erase(std::unique(out.accounts.begin(), out.accounts.end()), out.accounts.end());
  return out;
}

// Empty lists mean every configured target. Otherwise the configuration's order is kept, and
// entries that are no longer configured drop out.
PlanTargets retry_targets_filter(const AutoStartConfig& config, const RetryLists& retry) {
  if (retry.targets.empty() && retry.accounts.empty()) {
    return {config.run_targets, config.account_targets};
  }
  PlanTargets out;
  for (WakeTarget t : config.run_targets) {
    if (std::find(retry.targets.begin(), retry.targets.end(), t) != retry.targets.end()) {
      out.targets.push_back(t);
    }
  }
  for (const WakeKey& k : config.account_targets) {
    if (std::find(retry.accounts.begin(), retry.accounts.end(), k.account) !=
        retry.accounts.end()) {
      out.accounts.push_back(k);
    }
  }
  return out;
}

void autostart_state_record(AutoStartState& state, const RunPlan& plan,
                            const std::vector<TargetResult>& results, int64_t t2) {
  LastRun last;
  last.at = t2;
  last.results = results;
  // On success, the last start moves to t2 and the record of the check that ran is cleared; a
  // daily success also marks its day as done.
  if (run_succeeded(results)) {
    state.last_start_ms = t2;
    if (plan.daily) {
      state.last_run_date = plan.day;
      state.daily.reset();
    } else {
      state.repeat.reset();
    }
    last.counted = true;
    last.retry = false;
  } else {
    // On failure, the record of the check that ran is replaced. The count and retry lists carry
    // over only from a record of the same day or base; otherwise the count starts from 0.
    std::optional<SlotAttempts>& record = plan.daily ? state.daily : state.repeat;
    const bool same = record && (plan.daily ? record->date == plan.day : record->base == plan.base);
    const RetryLists previous =
        same ? RetryLists{record->retry, record->retry_accounts} : RetryLists{};
    SlotAttempts next;
    next.date = plan.daily ? plan.day : std::string();
    next.base = plan.daily ? 0 : plan.base;
    next.count = attempt_count_next(results, same ? record->count : 0);
    next.last_ms = t2;
    RetryLists lists = retry_lists_build(results, previous);
    next.retry = std::move(lists.targets);
    next.retry_accounts = std::move(lists.accounts);
    record = std::move(next);
    last.counted = false;
    // `retry` tells whether another attempt remains: a second failure gives count 2, below 3, so
    // true.
    last.retry = record->count < kAttemptsMax;
  }
  state.last = std::move(last);
}

}  // namespace tally
