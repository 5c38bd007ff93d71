// The source dispatcher: a table with one entry per source that knows how to tell whether
// the source is installed, whether its prerequisite (stored key, tool, quota file) is met,
// and how to read it. Each source's own module fills its entry; tests put their own
// entries in to drive refresh passes. The read task writes a scheduled source's outcome
// into its slot.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <semaphore>
#include <string>

#include "core/cards.h"
#include "core/slots.h"
#include "util/json.h"

namespace tally {

// A reader's outcome: its JSON answer or an error text.
struct ReadOutcome {
  std::optional<json> value;
  std::string error;
  static ReadOutcome answer(json v) { return ReadOutcome{std::move(v), {}}; }
  static ReadOutcome failure(std::string e) { return ReadOutcome{std::nullopt, std::move(e)}; }
};

struct Prerequisite {
  enum class Kind { ready, skip, missing };
  Kind kind = Kind::skip;
  std::optional<std::string> key;  // ready: the stored key, when the source has one
  std::string error;               // missing: the text to show
  static Prerequisite ready_with(std::optional<std::string> k = std::nullopt) {
    return Prerequisite{Kind::ready, std::move(k), {}};
  }
  static Prerequisite skipped() { return Prerequisite{Kind::skip, std::nullopt, {}}; }
  static Prerequisite missing_with(std::string e) {
    return Prerequisite{Kind::missing, std::nullopt, std::move(e)};
  }
};

struct SourceEntry {
  // Quick local check, no child process: is the tool or key there?
  std::function<bool()> detect;
  // Scheduled sources: what the pass checks before it reads.
  std::function<Prerequisite(const std::filesystem::path& data_dir)> prerequisite;
  // Reads the source (scheduled sources, and the local reads of Antigravity and Codex).
  std::function<ReadOutcome(const std::optional<std::string>& key,
                            const std::filesystem::path& data_dir)>
      read;
  // Replaces the table's wait budget (tests drive passes with short budgets).
  std::optional<std::chrono::milliseconds> wait;

  // Makes the card's reading from the source's cached answer (a pure mapping); a source
  // without one shows no reading.
  std::function<SourceReading(const json& value, double now_ms)> reading;
};

// A copy of a source's entry.
SourceEntry source_entry(std::size_t source);
// Replaces a source's entry; sources' modules call this once at start-up.
void source_entry_set(std::size_t source, SourceEntry entry);

// Puts an entry in place for the life of the guard (tests).
class ScopedSourceEntry {
 public:
  ScopedSourceEntry(std::size_t source, SourceEntry entry);
  ~ScopedSourceEntry();
  ScopedSourceEntry(const ScopedSourceEntry&) = delete;
  ScopedSourceEntry& operator=(const ScopedSourceEntry&) = delete;

 private:
  std::size_t source_;
  SourceEntry previous_;
};

// How long a pass waits for a source's read.
std::chrono::milliseconds source_wait_budget(std::size_t source);

// The one permit that serialises every command-line tool read.
std::binary_semaphore& cli_semaphore();

// Runs the source's reader. Antigravity, Codex and Claude Code, and sources without a
// reader, answer "no reader".
ReadOutcome source_read(std::size_t source, const std::optional<std::string>& key,
                        const std::filesystem::path& data_dir);

// The task body the pass spawns for a due scheduled source. The pass has set the cell's
// in_flight; this clears it as its last step, whatever happens.
void source_read_task(std::size_t source, std::optional<std::string> key,
                      std::filesystem::path data_dir);

// The task body of the local reads of Antigravity and Codex: the outcome goes to the cell.
void local_read_task(std::size_t source, std::filesystem::path data_dir);

}  // namespace tally
