#include "core/dispatcher.h"

#include <array>
#include <mutex>

#include "core/app_paths.h"
#include "core/error_states.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "reports/error_report.h"
#include "reports/scrub.h"
#include "util/flag_clear.h"

namespace tally {

namespace {

std::mutex g_entries_mutex;

std::array<SourceEntry, kSourceCount>& entries() {
  static auto* table = [] {
    auto* t = new std::array<SourceEntry, kSourceCount>();
    // Until a source's own module fills its entry, the source counts as absent: no key
    // for the keyed ones, no tool for the others, and no reader.
    auto no_key = [](const std::filesystem::path&) { return Prerequisite::skipped(); };
    auto no_tool = [](const char* text) {
      return [text](const std::filesystem::path&) { return Prerequisite::missing_with(text); };
    };
    (*t)[kManus].prerequisite = no_key;
    for (std::size_t i = kOpenRouter; i <= kAnthropic; ++i) (*t)[i].prerequisite = no_key;
    (*t)[kGrok].prerequisite = no_tool("Grok CLI is not installed");
    (*t)[kCopilot].prerequisite = no_tool("GitHub CLI is not installed");
    (*t)[kKiro].prerequisite = no_tool("Kiro CLI is not installed");
    (*t)[kJetBrains].prerequisite = no_tool("JetBrains AI is not installed");
    return t;
  }();
  return *table;
}


}  // namespace

SourceEntry source_entry(std::size_t source) {
  std::lock_guard lock(g_entries_mutex);
  return entries().at(source);
}

void source_entry_set(std::size_t source, SourceEntry entry) {
  std::lock_guard lock(g_entries_mutex);
  entries().at(source) = std::move(entry);
}

ScopedSourceEntry::ScopedSourceEntry(std::size_t source, SourceEntry entry)
    : source_(source), previous_(source_entry(source)) {
  source_entry_set(source, std::move(entry));
}

ScopedSourceEntry::~ScopedSourceEntry() { source_entry_set(source_, std::move(previous_)); }

std::chrono::milliseconds source_wait_budget(std::size_t source) {
  auto entry = source_entry(source);
  if (entry.wait) return *entry.wait;
  return std::chrono::seconds(source_table().at(source).wait);
}

std::binary_semaphore& cli_semaphore() {
  static std::binary_semaphore permit(1);
  return permit;
}

ReadOutcome source_read(std::size_t source, const std::optional<std::string>& key,
                        const std::filesystem::path& data_dir) {
  if (source >= kSourceCount || source == kAntigravity || source == kCodex || source == kClaude) {
    return ReadOutcome::failure("no reader");
  }
  auto entry = source_entry(source);
  if (!entry.read) return ReadOutcome::failure("no reader");
  try {
    return entry.read(key, data_dir);
  } catch (...) {
    if (source == kJetBrains) return ReadOutcome::failure("jetbrains: could not read the quota file");
    return ReadOutcome::failure(std::string(source_table()[source].name) + ": could not read");
  }
}

void source_read_task(std::size_t source, std::optional<std::string> key, std::filesystem::path data_dir) {
  auto& cell = source_read_cell(source);
  FlagClear clear_in_flight(cell.in_flight);
  const auto& spec = source_table().at(source);

  ReadOutcome outcome;
  if (spec.cli) {
    cli_semaphore().acquire();
    try {
      outcome = source_read(source, key, data_dir);
    } catch (...) {
      outcome = ReadOutcome::failure("no reader");
    }
    cli_semaphore().release();
  } else {
    outcome = source_read(source, key, data_dir);
  }

  const bool failed = !outcome.value;
  if (failed && source >= kOpenRouter && outcome.error.find("unexpected answer") != std::string::npos) {
    error_report_submit(std::string(spec.name) + "-read", outcome.error, "", std::nullopt);
  }
  std::optional<std::string> grok_log;
  {
    auto locked = source_slot_lock(source);
    auto& slot = locked.slot;
    if (failed) {
      if (source == kGrok) {
        grok_log = "grok=err fails=" + std::to_string(slot.fails + 1) + " ";
      }
      if (error_status_classify(outcome.error) == ErrorClass::signin_needed) {
        slot.auth = true;
        if (source == kGrok) slot.value.reset();
      }
      slot.error = outcome.error;
      slot.fails += 1;
    } else {
      slot.value = std::move(outcome.value);
      slot.at = now_ms();
      slot.error.reset();
      slot.fails = 0;
      slot.auth = false;
    }
  }
  if (grok_log) {
    // Scrubbing reads settings.json; it runs outside the slot's lock.
    poll_log_append(*grok_log + text_scrub(outcome.error));
    error_report_submit("grok-read", outcome.error, "", std::nullopt);
  }
  {
    std::lock_guard lock(cell.mutex);
    cell.pending = ReadResult{};
  }
  if (cell.publish_late.load()) sources_refresh_spawn();
}

void local_read_task(std::size_t source, std::filesystem::path data_dir) {
  auto& cell = source_read_cell(source);
  FlagClear clear_in_flight(cell.in_flight);
  ReadResult result;
  auto entry = source_entry(source);
  try {
    ReadOutcome outcome = entry.read ? entry.read(std::nullopt, data_dir) : ReadOutcome::failure("no reader");
    if (outcome.value) {
      result.value = std::move(outcome.value);
    } else {
      result.error = std::move(outcome.error);
    }
  } catch (...) {
    result.error = std::string(source_table().at(source).name) + ": could not read";
  }
  {
    std::lock_guard lock(cell.mutex);
    cell.pending = std::move(result);
  }
  if (cell.publish_late.load()) sources_refresh_spawn();
}

}  // namespace tally
