/*
 * Drives the Auto-Starter: a loop ticks at a set period, and each tick reads settings and schedule
 * state afresh. It prefers a daily start to a repeat start, claims that plan's slot on disk, runs
 * the targets and records the results, then checks the Antigravity reminder. An atomic flag keeps
 * ticks from overlapping, and slot claims keyed by the plan or by "remind:<day>" gate each run and
 * reminder. A finished run or reminder is saved to state, logged and announced as an event.
 */
#include "start/autostart_task.h"

#include <algorithm>
#include <atomic>

#include "core/app_paths.h"
#include "core/events.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/settings.h"
#include "core/task_boundary.h"
#include "readers/antigravity/antigravity_locator.h"
#include "readers/claude/claude_locator.h"
#include "readers/codex/codex_locator.h"
#include "reports/error_report.h"
#include "start/autostart_schedule.h"
#include "start/start_offers.h"
#include "util/ending.h"
#include "util/flag_clear.h"

namespace tally {

namespace {

// Set while a tick works.
std::atomic<bool> g_ticking{false};

// Milliseconds, starting at the default 20 s (20000); read and replaced atomically through
// autostart_tick_period and its setter.
std::atomic<int64_t> g_tick_period_ms{kAutostartTickPeriod.count() * 1000};

void state_save(const std::filesystem::path& data_dir, const AutoStartState& state) {
  std::string error = autostart_state_save(data_dir, state);
  // An empty text means the save worked; any other text goes to the error report under
  // "autostart-state".
  if (!error.empty()) error_report_submit("autostart-state", error, "", std::nullopt);
}

// Programs only for the offered tools; a target without one ends as notReady unrun.
WakePlan plan_programs(const std::filesystem::path& data_dir, const Settings& settings,
                       const AutoStartConfig& config) {
  const WakeOffers offers = wake_offers_get(data_dir, settings);
  WakePlan plan;
  if (offers.claude) plan.claude = claude_exe_find();
  if (offers.codex) plan.codex = codex_exe_find();
  // The Antigravity program is looked for only when Antigravity is offered and at least one
  // configured run target is one of its two targets.
  const bool agy_run =
      std::any_of(config.run_targets.begin(), config.run_targets.end(), [](auto t) {
        return t == WakeTarget::antigravityGemini || t == WakeTarget::antigravityClaude;
      });
  if (offers.antigravity && agy_run) plan.agy = agy_exe_find();
  return plan;
}

void plan_run(const std::filesystem::path& data_dir, const Settings& settings,
              const AutoStartConfig& config, const RunPlan& run) {
  WakePlan plan = plan_programs(data_dir, settings, config);
  plan.accounts = wake_accounts_prepare(data_dir, settings, config.account_targets);
  uint8_t mask = 0;
  // Each target adds its bit, so the runner gets every target of the slot as one mask.
  for (WakeTarget t : run.targets) mask |= wake_target_bit(t);
  const std::vector<TargetResult> results = wake_targets_run(mask, run.accounts, plan);
  // Runs the program's end cut (util/ending.h) went no way of their own: nothing is recorded.
  if (program_ending()) return;

  // State is loaded again after the run instead of reusing the tick's earlier copy, so the record
  // is applied to what the file holds once the run has ended.
  AutoStartState state = autostart_state_load(data_dir);
  autostart_state_record(state, run, results, now_ms());
  state_save(data_dir, state);
  poll_log_append("autostart slot=" + run.key + " results=" + wake_results_json(results));
  event_emit("autostart", "null");
  sources_refresh_spawn();
}

void remind_check(const std::filesystem::path& data_dir, const AutoStartConfig& config) {
  const AutoStartState state = autostart_state_load(data_dir);
  const auto day = autostart_remind_due(config, state.last_remind_date, local_now_at(now_ms()));
  // Nothing happens on a day that is not due or when Antigravity is not installed; the claim on
  // "remind:<day>" must then succeed before the day is marked.
  if (!day || !antigravity_installed()) return;
  if (!autostart_slot_claim(data_dir, "remind:" + *day, now_ms())) return;
  AutoStartState fresh = autostart_state_load(data_dir);
  fresh.last_remind_date = *day;
  state_save(data_dir, fresh);
  poll_log_append("autostart remind antigravity");
  // The writer lives in its own scope so it is finished with payload before the event is emitted;
  // the payload holds only the configured time.
  std::string payload;
  {
    JsonObjectWriter w(payload);
    w.string("time", config.time);
  }
  event_emit("autostart-remind", payload);
}

void tick_work() {
  const auto data_dir = data_dir_get();
  if (data_dir.empty()) return;
  const Settings settings = Settings::read(data_dir);
  const AutoStartConfig config = autostart_config_read(settings.value());
  const AutoStartState state = autostart_state_load(data_dir);
  const LocalNow now = local_now_at(now_ms());
  if (config.on) {
    // A due daily start takes precedence, the repeat check runs only when there is none, and a
    // plan runs only after its key's slot is claimed.
    auto plan = autostart_daily_check(config, state, now);
    if (!plan) plan = autostart_repeat_check(config, state, now);
    if (plan && autostart_slot_claim(data_dir, plan->key, now_ms())) {
      plan_run(data_dir, settings, config, *plan);
    }
  }
  // The reminder is checked on every tick, even when the Auto-Starter is off.
  remind_check(data_dir, config);
}

}  // namespace

void autostart_tick() {
  // In demo mode a tick does nothing.
  if (refresh_flags().demo.load()) return;
  // exchange returns the previous value, so only a caller that found the flag clear goes on; an
  // overlapping tick returns at once.
  if (g_ticking.exchange(true)) return;
  FlagClear clear(g_ticking);
  task_run_logged("autostart", tick_work);
}

void autostart_task(StopSignal& stop, std::chrono::milliseconds period) {
  while (!stop.wait_for(period)) autostart_tick();
}

std::chrono::milliseconds autostart_tick_period() {
  return std::chrono::milliseconds(g_tick_period_ms.load());
}

void autostart_tick_period_set(std::chrono::milliseconds period) {
  g_tick_period_ms = period.count();
}

}  // namespace tally
