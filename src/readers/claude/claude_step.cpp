#include "readers/claude/claude_step.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "core/app_paths.h"
#include "core/freshness.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/refresh_pass.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/flag_clear.h"
#include "util/saturate.h"

namespace tally {

namespace {

// A pass more than five minutes after the one before follows a start or a wake.
constexpr int64_t kWakeGapMs = 300001;
// How long a pass's sign-in probe may take, and the sign-in watcher's.
constexpr std::chrono::seconds kPassProbeBudget{3};
constexpr std::chrono::seconds kWatchProbeBudget{20};
// The panel asks for a read of a reading older than two minutes.
constexpr int64_t kPanelStaleMs = 120001;
// Signed out at a start or wake counts as this many failures, so reads back off.
constexpr uint32_t kSignedOutFails = 4;
// The sign-in probe's answers.
constexpr int kSignedInSubscription = 0;
constexpr int kSignedOut = 2;

void read_spawn(const std::filesystem::path& data_dir) {
  auto task = claude_hooks().read_task;
  if (!task) {
    claude_state().read_running = false;
    return;
  }
  FlagClear clear_unless_started(claude_state().read_running);
  worker_pool().post([task, data_dir] { task(data_dir); });
  clear_unless_started.hand_over();
}

// After a start or a wake: a signed-out Claude Code counts as failed, so it is not read
// until the sign-in watcher sees a sign-in.
void wake_probe(int64_t now) {
  auto& c = claude_state();
  const int64_t old_stamp = c.probe_stamp.exchange(now);
  const bool woke = old_stamp == 0 || old_stamp > now || sat_sub(now, old_stamp) >= kWakeGapMs;
  auto probe = claude_hooks().signin_probe;
  if (!woke || c.read_running.load() || !probe) return;
  auto status = probe(kPassProbeBudget);
  if (!status || *status != kSignedOut) return;
  poll_log_append("claude auth: signed out (start or wake)");
  {
    std::lock_guard lock(c.error_mutex);
    c.error = "not signed in";
  }
  c.signin = 1;
  {
    std::lock_guard lock(c.fail_mutex);
    c.failed_at = clock()->mono();
  }
  if (c.fails.load() < kSignedOutFails) c.fails = kSignedOutFails;
}

// The cached reading; an empty cache is first seeded from last-claude.json.
std::optional<ClaudeCache> cache_seeded(const std::filesystem::path& data_dir) {
  auto& c = claude_state();
  bool cache_empty;
  {
    std::lock_guard lock(c.cache_mutex);
    cache_empty = !c.cache.has_value();
  }
  if (cache_empty && !data_dir.empty()) {
    if (auto bytes = file_read(cache_path_get(data_dir, "claude"))) {
      auto parsed = json_parse(*bytes);
      if (parsed && parsed->is_object() && parsed->contains("data")) {
        if (auto at = json_int64((*parsed)["at"])) {
          std::lock_guard lock(c.cache_mutex);
          if (!c.cache) c.cache = ClaudeCache{*at, (*parsed)["data"]};
        }
      }
    }
  }
  std::lock_guard lock(c.cache_mutex);
  return c.cache;
}

bool read_due(const std::optional<ClaudeCache>& cache, int64_t now) {
  auto& c = claude_state();
  std::optional<MonoTime> failed_at;
  {
    std::lock_guard lock(c.fail_mutex);
    failed_at = c.failed_at;
  }
  const bool forced = c.force.exchange(false);
  const int64_t age = sat_sub(now, cache ? cache->at : 0);
  std::optional<std::chrono::nanoseconds> since;
  if (failed_at) since = clock()->mono() - *failed_at;
  return forced || read_due_check(
                       age, since, c.fails.load(),
                       usage_interval_ms(cache ? std::optional<json>(cache->value) : std::nullopt));
}

}  // namespace

void claude_pass_step(RefreshPass& pass) {
  auto& c = claude_state();
  wake_probe(pass.now);
  const std::optional<ClaudeCache> cache = cache_seeded(pass.data_dir);
  const bool due = read_due(cache, pass.now);
  if (due && !c.read_running.exchange(true)) read_spawn(pass.data_dir);
  std::optional<std::string> error_now;
  {
    std::lock_guard lock(c.error_mutex);
    error_now = c.error;
  }
  if (!due && error_now == "not signed in" && !c.read_running.load() &&
      !c.signin_watching.exchange(true)) {
    FlagClear clear_unless_started(c.signin_watching);
    worker_pool().post([dir = pass.data_dir] { claude_signin_wait(dir); });
    clear_unless_started.hand_over();
  }
  if (cache) {
    json value = cache->value;
    if (value.is_object())
      value["ageSeconds"] = std::max<int64_t>(0, sat_sub(pass.now, cache->at) / 1000);
    pass.readings[kClaude].value = value;
    pass.snap.claude = std::move(value);
    pass.extras[kClaude].error = error_now;
  } else {
    pass.readings[kClaude].error = error_now;
    pass.snap.claudeError = error_now;
  }
}

void claude_refresh_if_stale() {
  auto& c = claude_state();
  int64_t at = 0;
  {
    std::lock_guard lock(c.cache_mutex);
    if (c.cache) at = c.cache->at;
  }
  if (c.fails.load() == 0 && sat_sub(now_ms(), at) >= kPanelStaleMs) {
    c.force = true;
    sources_refresh_spawn();
  }
}

void claude_signin_wait(std::filesystem::path data_dir) {
  (void)data_dir;
  auto& c = claude_state();
  FlagClear clear_watching(c.signin_watching);
  auto probe = claude_hooks().signin_probe;
  if (!probe) return;
  auto status = probe(kWatchProbeBudget);
  if (!status) return;
  const bool subscription = *status == kSignedInSubscription;
  const uint8_t previous = c.signin.exchange(subscription ? 2 : 1);
  if (subscription && previous != 2) {
    poll_log_append("claude auth: signed in, reading now");
    c.fails = 0;
    c.force = true;
    sources_refresh_spawn();
  }
}

}  // namespace tally
