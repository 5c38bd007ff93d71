/*
 * Keeps each source's reader entry in one mutex-guarded table and runs a source's read as a task.
 * source_read_task reads under the permit, then, under the slot lock, stores the answer or the
 * failure, or finds that the slot's epoch has moved on. Reporting and logging come after that lock
 * is released. local_read_task skips the slot and leaves its outcome pending in the read cell.
 * Both tasks hold the cell's in-flight flag in a FlagClear for their whole run, and both spawn a
 * refresh when the cell's publish_late flag is set.
 */
#include "core/dispatcher.h"

#include <array>
#include <mutex>

#include "core/app_paths.h"
#include "core/error_states.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "core/task_boundary.h"
#include "reports/error_report.h"
#include "reports/scrub.h"
#include "util/ending.h"
#include "util/flag_clear.h"

namespace tally {

namespace {

std::mutex g_entries_mutex;

// Allocated once and never freed, so the table stays valid for calls made during static
// destruction.
std::array<SourceEntry, kSourceCount>& entries() {
  static auto* table = new std::array<SourceEntry, kSourceCount>();
  return *table;
}

}  // namespace

// Returns a copy taken under the lock, so callers can use the copy, its reader included, without
// holding the mutex; at() throws std::out_of_range for any index of kSourceCount or more.
SourceEntry source_entry(std::size_t source) {
  std::lock_guard lock(g_entries_mutex);
  return entries().at(source);
}

// The callback runs with the table's mutex held, so it must not call the other entry functions, or
// it would lock the same mutex again.
void source_entry_visit(std::size_t source, const std::function<void(const SourceEntry&)>& read) {
  std::lock_guard lock(g_entries_mutex);
  read(entries().at(source));
}

void source_entry_set(std::size_t source, SourceEntry entry) {
  std::lock_guard lock(g_entries_mutex);
  entries().at(source) = std::move(entry);
}

// The current entry is copied before the new one is set, and the destructor puts it back. Nested
// guards on one source therefore have to end in reverse order of creation.
ScopedSourceEntry::ScopedSourceEntry(std::size_t source, SourceEntry entry)
    : source_(source), previous_(source_entry(source)) {
  source_entry_set(source, std::move(entry));
}

ScopedSourceEntry::~ScopedSourceEntry() { source_entry_set(source_, std::move(previous_)); }

// The first match in source order wins, so a key repeated across sources resolves to the
// lowest-numbered one.
std::optional<std::string_view> source_link_find(std::string_view key) {
  std::lock_guard lock(g_entries_mutex);
  for (const auto& entry : entries()) {
    for (const auto& link : entry.links) {
      if (link.key == key) return link.url;
    }
  }
  return std::nullopt;
}

std::chrono::milliseconds source_wait_budget(std::size_t source) {
  return source_entry(source).wait;
}

Permit& cli_permit() {
  static auto* permit = new Permit();
  return *permit;
}

std::string source_throw_text(std::size_t source) {
  auto entry = source_entry(source);
  if (!entry.error_text_on_throw.empty()) return entry.error_text_on_throw;
  return std::string(source_table().at(source).name) + ": could not read";
}

Outcome source_read(std::size_t source, const std::optional<std::string>& key,
                    const std::filesystem::path& data_dir) {
  // An out-of-range source number fails here, before source_entry's at() would throw.
  if (source >= kSourceCount) return Outcome::failure("no reader");
  auto entry = source_entry(source);
  if (entry.schedule != SourceEntry::Schedule::slot_rules || !entry.read) {
    return Outcome::failure("no reader");
  }
  // The lambda calls the local copy of the entry, so a concurrent source_entry_set cannot swap the
  // reader in the middle of a call.
  return source_task_run(source, [&] { return entry.read(key, data_dir); });
}

namespace {

// Keeps a failed read in the slot: counts it, marks a sign-in error and, when the source's
// rules ask, drops its value. Answers the slot's new failure count.
uint32_t slot_failure_store(SourceSlot& slot, const SourceEntry& entry, const std::string& error) {
  // A sign-in error sets auth. Only sources whose entry asks for it also lose their last value;
  // any other error keeps it.
  if (error_status_classify(error) == ErrorClass::signin_needed) {
    slot.auth = true;
    if (entry.value_reset_on_signin_error) slot.value.reset();
  }
  slot.error = error;
  // Counts consecutive failures, since slot_answer_store sets the count back to zero; three failed
  // reads in a row return 3.
  slot.fails += 1;
  return slot.fails;
}

// A good answer clears the error, the failure count and the sign-in mark together, and stamps the
// time it was stored, not the time the read began.
void slot_answer_store(SourceSlot& slot, json value) {
  slot.value = std::move(value);
  slot.at = now_ms();
  slot.error.reset();
  slot.fails = 0;
  slot.auth = false;
}

}  // namespace

void source_read_task(std::size_t source, std::optional<std::string> key,
                      std::filesystem::path data_dir, std::optional<uint64_t> epoch) {
  auto& cell = source_read_cell(source);
  FlagClear clear_in_flight(cell.in_flight);
  const auto entry = source_entry(source);
  const std::string name(source_table().at(source).name);

  Outcome outcome;
  {
    // The permit hold is scoped to the read alone, so the slot update, the logging and the
    // reporting run after it is released.
    PermitHold permit(cli_permit(), entry.cli);
    outcome = source_read(source, key, data_dir);
  }
  // A read that fails once the program's end began was cut by it (util/ending.h): no fault of
  // the source's. It records nothing, and the slot keeps what it had.
  if (!outcome.value && program_ending()) {
    std::lock_guard lock(cell.mutex);
    cell.pending = Outcome{};
    return;
  }

  const bool failed = !outcome.value;
  bool stale = false;
  uint32_t fails = 0;
  {
    auto locked = source_slot_lock(source);
    // A changed slot epoch means the read belongs to an older generation, and its outcome is not
    // stored. A task given no epoch skips this check.
    if (epoch && locked.slot.epoch != *epoch) {
      stale = true;
    } else if (failed) {
      fails = slot_failure_store(locked.slot, entry, outcome.error);
    } else {
      slot_answer_store(locked.slot, std::move(*outcome.value));
    }
  }
  // A stale read clears pending and then starts a fresh refresh pass instead of reporting.
  if (stale) {
    {
      std::lock_guard lock(cell.mutex);
      cell.pending = Outcome{};
    }
    sources_refresh_spawn();
    return;
  }
  if (failed && entry.report_unexpected_answer &&
      outcome.error.find("unexpected answer") != std::string::npos) {
    error_report_submit(name + "-read", outcome.error, "", std::nullopt);
  }
  // The log line carries the running failure count, e.g. "…=err fails=3 …" after three failures in
  // a row.
  if (failed && entry.failure_log) {
    // Scrubbing reads settings.json; it runs outside the slot's lock.
    poll_log_append(name + "=err fails=" + std::to_string(fails) + " " + text_scrub(outcome.error));
    error_report_submit(name + "-read", outcome.error, "", std::nullopt);
  }
  {
    std::lock_guard lock(cell.mutex);
    cell.pending = Outcome{};
  }
  // publish_late is checked only after pending is cleared, so any refresh it spawns runs with the
  // slot already updated.
  if (cell.publish_late.load()) sources_refresh_spawn();
}

// Unlike source_read, this calls the reader for any schedule, takes no permit and touches no slot.
// Its outcome, good or failed, is left in pending.
void local_read_task(std::size_t source, std::filesystem::path data_dir) {
  auto& cell = source_read_cell(source);
  FlagClear clear_in_flight(cell.in_flight);
  auto entry = source_entry(source);
  Outcome result = source_task_run(source, [&] {
    return entry.read ? entry.read(std::nullopt, data_dir) : Outcome::failure("no reader");
  });
  // Cut by the program's end: no outcome of the source's, so the pass shows its last one.
  if (!result.value && program_ending()) return;
  {
    std::lock_guard lock(cell.mutex);
    cell.pending = std::move(result);
  }
  if (cell.publish_late.load()) sources_refresh_spawn();
}

}  // namespace tally
