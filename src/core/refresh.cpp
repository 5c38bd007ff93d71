#include "core/refresh.h"

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/freshness.h"
#include "core/poll_log.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/slots.h"
#include "core/snapshot.h"
#include "reports/error_report.h"
#include "reports/scrub.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/flag_clear.h"
#include "util/saturate.h"

namespace tally {

namespace {

std::mutex g_hooks_mutex;
ClaudeHooks& hooks_ref() {
  static auto* hooks = new ClaudeHooks();
  return *hooks;
}


struct PendingRead {
  std::size_t source;
  std::future<void> done;
  std::chrono::steady_clock::time_point deadline;
};

std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds budget) {
  auto now = std::chrono::steady_clock::now();
  if (budget > std::chrono::steady_clock::time_point::max() - now) {
    return std::chrono::steady_clock::time_point::max();
  }
  return now + budget;
}

// Settings of a pass; without a data directory there is no settings file to read.
Settings settings_of(const std::filesystem::path& data_dir) { return Settings::read(data_dir); }

bool hidden(const Settings& settings, std::size_t source) {
  return settings.visibility(source_table()[source].name) == Visibility::hide;
}

constexpr std::size_t kScheduled[] = {kManus, kGrok, kOpenRouter, kDeepSeek, kKimi, kMiniMax,
                                      kOpenAi, kAnthropic, kCopilot, kKiro, kJetBrains};

void claude_read_spawn(const std::filesystem::path& data_dir) {
  auto& c = claude_state();
  auto task = claude_hooks().read_task;
  if (!task) {
    c.read_running = false;
    return;
  }
  worker_pool().post([task, data_dir] { task(data_dir); });
}

}  // namespace

RefreshFlags& refresh_flags() {
  static auto* flags = new RefreshFlags();
  return *flags;
}

void claude_hooks_set(ClaudeHooks hooks) {
  std::lock_guard lock(g_hooks_mutex);
  hooks_ref() = std::move(hooks);
}

ClaudeHooks claude_hooks() {
  std::lock_guard lock(g_hooks_mutex);
  return hooks_ref();
}

DetectionFlags sources_detect() {
  DetectionFlags flags{};
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    auto entry = source_entry(i);
    try {
      flags[i] = entry.detect && entry.detect();
    } catch (...) {
      flags[i] = false;
    }
  }
  auto guard = detection_cache_lock();
  guard.flags = flags;
  return flags;
}

void refresh_pass_run() {
  auto& flags = refresh_flags();
  const int64_t now = now_ms();
  const auto data_dir = data_dir_get();

  if (flags.demo.load()) {
    Snapshot demo = demo_snapshot_build(now, settings_of(data_dir));
    provider_cards_store(demo.providers);
    snapshot_emit(demo);
    return;
  }

  if (!data_dir.empty()) dir_create_all(data_dir);
  const Settings settings = settings_of(data_dir);
  const uint32_t n = flags.pass_counter.fetch_add(1);

  // Detection: every tenth pass, and whenever nothing is cached yet.
  std::optional<DetectionFlags> cached;
  if (n % 10 != 0) {
    auto guard = detection_cache_lock();
    cached = guard.flags;
  }
  const DetectionFlags detected = cached ? *cached : sources_detect();

  std::array<bool, kSourceCount> wanted{};
  std::array<bool, kSourceCount> local_reader{};
  std::array<std::optional<ReadResult>, kSourceCount> results;
  std::array<std::optional<ReadResult>, kSourceCount> prerequisites;
  std::vector<PendingRead> pending;

  // Local reads of Antigravity and Codex: started at every pass unless hidden or running.
  for (std::size_t row : {kAntigravity, kCodex}) {
    auto entry = source_entry(row);
    local_reader[row] = static_cast<bool>(entry.read);
    if (!local_reader[row] || hidden(settings, row)) continue;
    wanted[row] = true;
    auto& cell = source_read_cell(row);
    if (auto late = source_read_take(cell)) {
      results[row] = std::move(late);
      continue;
    }
    if (cell.in_flight.exchange(true)) continue;
    cell.publish_late = false;
    auto deadline = deadline_after(source_wait_budget(row));
    pending.push_back({row, spawn_task([row, data_dir] { local_read_task(row, data_dir); }), deadline});
  }

  // Scheduled sources.
  const auto mono_now = clock()->mono();
  for (std::size_t row : kScheduled) {
    const auto& spec = source_table()[row];
    if (hidden(settings, row)) {
      source_slot_reset(source_slot_lock(row).slot);
      prerequisites[row] = ReadResult{};
      continue;
    }
    auto& cell = source_read_cell(row);
    source_read_take(cell);
    auto entry = source_entry(row);
    Prerequisite pre = entry.prerequisite ? entry.prerequisite(data_dir) : Prerequisite::skipped();
    if (pre.kind != Prerequisite::Kind::ready) {
      source_slot_reset(source_slot_lock(row).slot);
      prerequisites[row] = ReadResult{};
      if (pre.kind == Prerequisite::Kind::missing) prerequisites[row]->error = pre.error;
      continue;
    }
    bool due;
    {
      auto locked = source_slot_lock(row);
      due = slot_due(spec, locked.slot, now, mono_now);
    }
    if (!due || cell.in_flight.exchange(true)) continue;
    cell.publish_late = false;
    auto deadline = deadline_after(source_wait_budget(row));
    pending.push_back({row,
                       spawn_task([row, key = pre.key, data_dir] { source_read_task(row, key, data_dir); }),
                       deadline});
  }

  // Claude Code: read on its own schedule, never waited for.
  Snapshot snap;
  snap.at = now;
  std::optional<int64_t> claude_cache_at;
  std::optional<std::string> claude_error_now;
  if (!hidden(settings, kClaude)) {
    auto& c = claude_state();
    const int64_t old_stamp = c.probe_stamp.exchange(now);
    const bool woke = old_stamp == 0 || old_stamp > now || sat_sub(now, old_stamp) >= 300001;
    auto hooks = claude_hooks();
    if (woke && !c.read_running.load() && hooks.signin_probe) {
      auto status = hooks.signin_probe(std::chrono::seconds(3));
      if (status && *status == 2) {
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
        if (c.fails.load() < 4) c.fails = 4;
      }
    }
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
    std::optional<ClaudeCache> cache;
    {
      std::lock_guard lock(c.cache_mutex);
      cache = c.cache;
    }
    std::optional<MonoTime> failed_at;
    {
      std::lock_guard lock(c.fail_mutex);
      failed_at = c.failed_at;
    }
    const bool forced = c.force.exchange(false);
    const int64_t age = sat_sub(now, cache ? cache->at : 0);
    std::optional<std::chrono::nanoseconds> since;
    if (failed_at) since = clock()->mono() - *failed_at;
    const bool due = forced || read_due_check(age, since, c.fails.load(),
                                              usage_interval_ms(cache ? std::optional<json>(cache->value)
                                                                      : std::nullopt));
    if (due) {
      if (!c.read_running.exchange(true)) claude_read_spawn(data_dir);
    }
    {
      std::lock_guard lock(c.error_mutex);
      claude_error_now = c.error;
    }
    if (!due && claude_error_now == "not signed in" && !c.read_running.load() &&
        !c.signin_watching.exchange(true)) {
      worker_pool().post([data_dir] { claude_signin_wait(data_dir); });
    }
    if (cache) {
      json value = cache->value;
      if (value.is_object()) value["ageSeconds"] = std::max<int64_t>(0, sat_sub(now, cache->at) / 1000);
      snap.claude = std::move(value);
      claude_cache_at = cache->at;
    } else {
      snap.claudeError = claude_error_now;
    }
  }

  // Wait for the reads this pass started, each at most its budget.
  for (auto& read : pending) {
    auto& cell = source_read_cell(read.source);
    bool finished = read.deadline == std::chrono::steady_clock::time_point::max()
                        ? (read.done.wait(), true)
                        : read.done.wait_until(read.deadline) == std::future_status::ready;
    if (!finished) cell.publish_late = true;
    auto result = source_read_take(cell);
    if (wanted[read.source] && result) results[read.source] = std::move(result);
  }

  // Local results and their caches.
  auto local = [&](std::size_t row, std::optional<json>& value, std::optional<std::string>& error,
                   std::optional<int64_t>& age) {
    if (!local_reader[row]) return;
    LocalRead lr = local_read_store(results, row);
    if (lr.fresh && lr.result.error) {
      error_report_submit(std::string(source_table()[row].name) + "-read", *lr.result.error, "", std::nullopt);
    }
    error = lr.result.error;
    if (hidden(settings, row) || data_dir.empty()) return;
    CacheRead cr = cache_sync(cache_path_get(data_dir, source_table()[row].name), lr.result.value, now);
    value = std::move(cr.value);
    age = cr.age;
  };
  local(kAntigravity, snap.antigravity, snap.antigravityError, snap.antigravityAge);
  local(kCodex, snap.codex, snap.codexError, snap.codexAge);

  // Scheduled results.
  std::array<SlotReading, kSourceCount> slot_readings{};
  for (std::size_t row : kScheduled) {
    if (prerequisites[row]) {
      slot_readings[row] = SlotReading{prerequisites[row]->value, prerequisites[row]->error, std::nullopt};
    } else {
      slot_readings[row] = source_slot_read(row, now);
    }
  }
  snap.manus = slot_readings[kManus].value;
  snap.manusError = slot_readings[kManus].error;
  snap.grok = slot_readings[kGrok].value;
  snap.grokError = slot_readings[kGrok].error;

  // The poll line.
  auto scrubbed = [](const std::optional<std::string>& e) { return e ? text_scrub(*e) : std::string("None"); };
  poll_log_append("poll antigravity=" + std::string(snap.antigravity ? "true" : "false") +
                  " codex=" + (snap.codex ? "true" : "false") +
                  " last_ack_age_s=" + std::to_string(sat_sub(now, flags.last_ack_ms.load()) / 1000) +
                  " ae=" + scrubbed(snap.antigravityError) + " ce=" + scrubbed(snap.codexError));

  // Cards.
  std::array<ReadingRecord, kSourceCount> readings{};
  std::array<ExtraRecord, kSourceCount> extras{};
  readings[kManus] = {std::nullopt, slot_readings[kManus].error, slot_readings[kManus].value};
  extras[kManus].age = slot_readings[kManus].age;
  readings[kAntigravity] = {snap.antigravityAge, snap.antigravityError, snap.antigravity};
  readings[kCodex] = {snap.codexAge, snap.codexError, snap.codex};
  readings[kClaude] = {std::nullopt, snap.claudeError, snap.claude};
  if (snap.claude) extras[kClaude].error = claude_error_now;
  readings[kGrok] = {std::nullopt, snap.grokError, snap.grok};
  for (std::size_t row = kOpenRouter; row <= kJetBrains; ++row) {
    readings[row] = {std::nullopt, slot_readings[row].error, slot_readings[row].value};
    extras[row].age = slot_readings[row].age;
  }
  if (const auto& v = slot_readings[kJetBrains].value; v && v->is_object()) {
    if (auto it = v->find("file_at"); it != v->end() && it->is_number() && it->get<double>() > 0) {
      extras[kJetBrains].age =
          std::max<int64_t>(0, f64_to_int_sat<int64_t>((static_cast<double>(now) - it->get<double>()) / 1000.0));
    }
  }
  snap.providers = provider_cards_build(readings, extras, now, detected, settings);
  provider_cards_store(snap.providers);

  snapshot_emit(snap);
}

void sources_refresh() {
  auto& f = refresh_flags();
  if (f.running.exchange(true)) {
    f.again = true;
    return;
  }
  for (;;) {
    {
      FlagClear clear_running(f.running);
      do {
        f.again = false;
        try {
          refresh_pass_run();
        } catch (...) {
          // A pass never fails; a broken one is simply over.
        }
      } while (f.again.load());
    }
    if (!f.again.load()) return;
    if (f.running.exchange(true)) {
      f.again = true;
      return;
    }
  }
}

void sources_refresh_spawn() { worker_pool().post([] { sources_refresh(); }); }

void claude_refresh_if_stale() {
  auto& c = claude_state();
  int64_t at = 0;
  {
    std::lock_guard lock(c.cache_mutex);
    if (c.cache) at = c.cache->at;
  }
  if (c.fails.load() == 0 && sat_sub(now_ms(), at) >= 120001) {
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
  auto status = probe(std::chrono::seconds(20));
  if (!status) return;
  const bool subscription = *status == 0;
  const uint8_t previous = c.signin.exchange(subscription ? 2 : 1);
  if (subscription && previous != 2) {
    poll_log_append("claude auth: signed in, reading now");
    c.fails = 0;
    c.force = true;
    sources_refresh_spawn();
  }
}

void StopSignal::request() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  cv_.notify_all();
}

bool StopSignal::requested() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool StopSignal::wait_for(std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, period, [this] { return stop_; });
}

void refresh_loop(std::chrono::milliseconds period, StopSignal& stop) {
  poll_log_append("started");
  while (!stop.wait_for(period)) sources_refresh();
}

void command_ready() { sources_refresh(); }

void command_refresh() {
  claude_state().force = true;
  for (std::size_t row : {kGrok, kCopilot, kJetBrains}) source_slot_lock(row).slot.force = true;
  {
    auto locked = source_slot_lock(kKiro);
    if (locked.slot.error) locked.slot.force = true;
  }
  sources_refresh();
}

void command_demo_set(bool on) {
  refresh_flags().demo = on;
  sources_refresh();
}

void command_ack(int64_t at) { refresh_flags().last_ack_ms = at; }

}  // namespace tally
