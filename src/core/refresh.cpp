#include "core/refresh.h"

#include <future>
#include <mutex>
#include <vector>

#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/freshness.h"
#include "core/poll_log.h"
#include "core/refresh_pass.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/slots.h"
#include "core/snapshot.h"
#include "core/task_boundary.h"
#include "core/token_history.h"
#include "platform/memory.h"
#include "reports/error_report.h"
#include "reports/scrub.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/flag_clear.h"
#include "util/saturate.h"

namespace tally {

namespace {

// Detection runs at every tenth pass, and whenever nothing is cached yet.
constexpr uint32_t kDetectionEvery = 10;
// The token-history scan reads every recent log file: only at every sixtieth pass.
constexpr uint32_t kTokenHistoryEvery = 60;

std::mutex g_hooks_mutex;
ClaudeHooks& hooks_ref() {
  static auto* hooks = new ClaudeHooks();
  return *hooks;
}
AccountsHooks& accounts_hooks_ref() {
  static auto* hooks = new AccountsHooks();
  return *hooks;
}

// Settings of a pass; without a data directory there is no settings file to read.
Settings settings_of(const std::filesystem::path& data_dir) { return Settings::read(data_dir); }

using Schedule = SourceEntry::Schedule;

// Sets the source's in-flight flag and starts its read task. Answers nothing when a read of
// the source still runs, a null value when the task started, and the source's throw text
// when it could not be started (the flag is released again then).
std::optional<Outcome> read_start(RefreshPass& pass, std::size_t row, std::function<void()> body) {
  auto& cell = source_read_cell(row);
  if (cell.in_flight.exchange(true)) return std::nullopt;
  FlagClear claim(cell.in_flight);  // released again when the task cannot be started
  cell.publish_late = false;
  return source_task_run(row, [&] {
    pass.pending.push_back({row, spawn_task(std::move(body)), source_wait_budget(row)});
    claim.hand_over();
    return Outcome::answer(nullptr);
  });
}

RefreshPass pass_begin(int64_t now, std::filesystem::path data_dir) {
  RefreshPass pass;
  pass.now = now;
  pass.snap.at = now;
  pass.data_dir = std::move(data_dir);
  if (!pass.data_dir.empty()) dir_create_all(pass.data_dir);
  pass.settings = settings_of(pass.data_dir);
  pass.pending.reserve(kSourceCount);
  const uint32_t n = refresh_flags().pass_counter.fetch_add(1);
  pass.number = n;
  std::optional<DetectionFlags> cached;
  if (n % kDetectionEvery != 0) cached = detection_cache_lock().flags;
  pass.detected = cached ? *cached : sources_detect();
  for (std::size_t row = 0; row < kSourceCount; ++row)
    pass.schedule[row] = source_entry_get(row, &SourceEntry::schedule);
  return pass;
}

// Local reads: started at every pass unless hidden or running.
void local_reads_start(RefreshPass& pass) {
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    if (pass.schedule[row] != Schedule::every_pass) continue;
    source_entry_visit(row, [&](const SourceEntry& entry) {
      pass.local_reader[row] = static_cast<bool>(entry.read);
    });
    if (!pass.local_reader[row] || pass.hidden(row)) continue;
    pass.wanted[row] = true;
    if (auto late = source_read_take(source_read_cell(row))) {
      pass.results[row] = std::move(late);
      continue;
    }
    auto failed = read_start(pass, row, [row, dir = pass.data_dir] { local_read_task(row, dir); });
    if (failed && !failed->value) pass.results[row] = std::move(failed);
  }
}

// A prerequisite check that throws counts as a missing prerequisite with the throw text.
Prerequisite prerequisite_check(std::size_t row, const RefreshPass& pass) {
  auto entry = source_entry(row);
  if (!entry.prerequisite) return Prerequisite::skipped();
  try {
    return entry.prerequisite(pass.data_dir);
  } catch (...) {
    return Prerequisite::missing_with(source_exception_text(row));
  }
}

// Scheduled sources: checked, and read when due.
void scheduled_reads_start(RefreshPass& pass) {
  const auto mono_now = clock()->mono();
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    if (pass.schedule[row] != Schedule::slot_rules) continue;
    if (pass.hidden(row)) {
      source_reset(row);
      pass.held[row].emplace();
      continue;
    }
    source_read_take(source_read_cell(row));
    // The slot's epoch before the key is taken: a reset after this drops the read's outcome.
    uint64_t epoch = 0;
    {
      auto locked = source_slot_lock(row);
      epoch = locked.slot.epoch;
    }
    Prerequisite pre = prerequisite_check(row, pass);
    if (pre.kind != Prerequisite::Kind::ready) {
      source_reset(row);
      pass.held[row].emplace();
      if (pre.kind == Prerequisite::Kind::missing) *pass.held[row] = pre.error;
      continue;
    }
    const SourceEntry entry = source_entry(row);
    bool due;
    {
      auto locked = source_slot_lock(row);
      due = slot_due(entry, locked.slot, pass.now, mono_now);
    }
    if (!due) continue;
    auto failed = read_start(pass, row, [row, key = pre.key, dir = pass.data_dir, epoch] {
      source_read_task(row, key, dir, epoch);
    });
    if (failed && !failed->value) pass.held[row] = failed->error;
  }
}

// The token-history scan, on the blocking pool; the pass does not wait for it.
void token_history_step(const RefreshPass& pass) {
  if (pass.number % kTokenHistoryEvery == 0) token_history_start();
}

// Claude Code reads on its own schedule and is never waited for; its module's step fills
// its fields of the snapshot.
void claude_step_run(RefreshPass& pass) {
  if (pass.hidden(kClaude)) return;
  auto step = claude_hooks().step;
  if (!step) return;
  task_run_logged(source_table()[kClaude].name, [&] { step(pass); });
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point start,
                                                     std::chrono::milliseconds budget) {
  if (budget > std::chrono::steady_clock::time_point::max() - start) {
    return std::chrono::steady_clock::time_point::max();
  }
  return start + budget;
}

// Waits for the reads this pass started, each at most its budget counted from now: the
// steps before may have taken a while, and that time is not the readers' to lose.
void reads_wait(RefreshPass& pass) {
  const auto start = std::chrono::steady_clock::now();
  for (auto& read : pass.pending) {
    auto& cell = source_read_cell(read.source);
    const auto deadline = deadline_after(start, read.budget);
    const bool finished = deadline == std::chrono::steady_clock::time_point::max()
                              ? (read.done.wait(), true)
                              : read.done.wait_until(deadline) == std::future_status::ready;
    if (!finished) cell.publish_late = true;
    auto result = source_read_take(cell);
    if (pass.wanted[read.source] && result) pass.results[read.source] = std::move(result);
  }
}

// Local results and their caches.
void local_results_take(RefreshPass& pass) {
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    if (pass.schedule[row] != Schedule::every_pass || !pass.local_reader[row]) continue;
    ReadingRecord& shown = pass.readings[row];
    LocalRead lr = local_read_store(pass.results, row);
    if (lr.fresh && lr.error) {
      error_report_submit(std::string(source_table()[row].name) + "-read", *lr.error, "",
                          std::nullopt);
    }
    shown.error = lr.error;
    if (pass.hidden(row) || pass.data_dir.empty()) continue;
    CacheRead cr =
        cache_sync(cache_path_get(pass.data_dir, source_table()[row].name), lr.value, pass.now);
    shown.value = std::move(cr.value);
    shown.age = cr.age;
  }
}

// Scheduled results, with the ages their sources' rules give them.
void scheduled_results_take(RefreshPass& pass) {
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    if (pass.schedule[row] != Schedule::slot_rules) continue;
    auto entry = source_entry(row);
    auto& reading = pass.slot_readings[row];
    if (pass.held[row]) {
      reading = SlotReading{std::nullopt, *pass.held[row], std::nullopt};
    } else {
      reading = source_slot_read(row, pass.now, entry.age_in_value);
    }
    // A value that carries its own age shows it there only.
    if (!entry.age_in_value) pass.extras[row].age = reading.age;
    if (reading.value && entry.age_of) {
      if (auto age = entry.age_of(*reading.value, pass.now)) pass.extras[row].age = age;
    }
  }
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    if (pass.schedule[row] != Schedule::slot_rules) continue;
    pass.readings[row] = {std::nullopt, pass.slot_readings[row].error,
                          pass.slot_readings[row].value};
  }
}

// The snapshot fields that sources have of their own.
void snapshot_fields_fill(RefreshPass& pass) {
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    if (auto fill = source_entry_get(row, &SourceEntry::snapshot_fill)) {
      fill(pass.snap, pass.readings[row]);
    }
  }
}

void poll_line_write(const RefreshPass& pass) {
  std::string shown;
  std::string errors;
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    const SourceEntry entry = source_entry(row);
    const ReadingRecord& r = pass.readings[row];
    if (!entry.poll_name.empty()) {
      shown += " " + entry.poll_name + "=" + (r.value ? "true" : "false");
    }
    if (!entry.poll_error_key.empty()) {
      errors += " " + entry.poll_error_key + "=" + (r.error ? text_scrub(*r.error) : "None");
    }
  }
  poll_log_append("poll" + shown + " last_ack_age_s=" +
                  std::to_string(sat_sub(pass.now, refresh_flags().last_ack_ms.load()) / 1000) +
                  errors);
}

void cards_build(RefreshPass& pass) {
  auto& snap = pass.snap;
  snap.providers =
      provider_cards_build(pass.readings, pass.extras, pass.now, pass.detected, pass.settings);
  provider_cards_store(snap.providers);
}

// The extra accounts: their reads and checks start detached, and they join the snapshot.
void accounts_step_run(RefreshPass& pass) {
  auto step = accounts_hooks().step;
  if (!step) return;
  task_run_logged("accounts", [&] { step(pass); });
}

void demo_pass_run(int64_t now, const std::filesystem::path& data_dir) {
  Snapshot demo = demo_snapshot_build(now, settings_of(data_dir));
  provider_cards_store(demo.providers);
  snapshot_emit(demo);
}

}  // namespace

bool RefreshPass::hidden(std::size_t source) const {
  return settings.visibility(source_table()[source].name) == Visibility::hide;
}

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

void accounts_hooks_set(AccountsHooks hooks) {
  std::lock_guard lock(g_hooks_mutex);
  accounts_hooks_ref() = std::move(hooks);
}

AccountsHooks accounts_hooks() {
  std::lock_guard lock(g_hooks_mutex);
  return accounts_hooks_ref();
}

DetectionFlags sources_detect() {
  DetectionFlags flags{};
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    auto entry = source_entry(i);
    try {
      flags[i] = entry.detect && entry.detect();
    } catch (...) {
      source_exception_text(i);  // logged; the source counts as not there
      flags[i] = false;
    }
  }
  auto guard = detection_cache_lock();
  guard.flags = flags;
  return flags;
}

void refresh_pass_run() {
  const int64_t now = now_ms();
  if (refresh_flags().demo.load()) return demo_pass_run(now, data_dir_get());

  RefreshPass pass = pass_begin(now, data_dir_get());
  local_reads_start(pass);
  scheduled_reads_start(pass);
  token_history_step(pass);
  claude_step_run(pass);
  reads_wait(pass);
  local_results_take(pass);
  scheduled_results_take(pass);
  snapshot_fields_fill(pass);
  poll_line_write(pass);
  cards_build(pass);
  accounts_step_run(pass);
  snapshot_emit(pass.snap);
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
        // A pass never fails; a broken one is logged and simply over.
        task_run_logged("pass", refresh_pass_run);
      } while (f.again.load());
    }
    if (!f.again.load()) return;
    if (f.running.exchange(true)) {
      f.again = true;
      return;
    }
  }
}

void sources_refresh_spawn() {
  worker_pool().post([] { sources_refresh(); });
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
  while (!stop.wait_for(period)) {
    sources_refresh();
    // What the pass's readers freed goes back to the system until the next pass.
    platform::heap_trim();
  }
}

void command_ready() { sources_refresh(); }

void command_refresh() {
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    switch (source_entry_get(row, &SourceEntry::on_refresh)) {
      case SourceEntry::OnRefresh::force:
        if (auto read_again = source_entry_get(row, &SourceEntry::read_again)) {
          read_again();
        } else {
          source_force(row);
        }
        break;
      case SourceEntry::OnRefresh::force_after_error:
        source_force_if(row, [](const SourceSlot& slot) { return slot.error.has_value(); });
        break;
      case SourceEntry::OnRefresh::nothing:
        break;
    }
  }
  if (auto refresh = accounts_hooks().refresh) refresh();
  sources_refresh();
}

void command_demo_set(bool on) {
  refresh_flags().demo = on;
  sources_refresh();
}

void command_ack(int64_t at) { refresh_flags().last_ack_ms = at; }

}  // namespace tally
