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
#include <span>
#include <string>
#include <utility>

#include "core/cards.h"
#include "core/slots.h"
#include "core/snapshot.h"
#include "core/source_kinds.h"
#include "core/token_history.h"
#include "util/json.h"
#include "util/outcome.h"
#include "util/permit.h"

namespace tally {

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
  std::function<Outcome(const std::optional<std::string>& key,
                        const std::filesystem::path& data_dir)>
      read;
  // How a pass reads the source: through its own step (hooks of its module), as a local read
  // at every pass whose outcome waits in its read cell, or on the slot rules below.
  enum class Schedule { own_step, every_pass, slot_rules };
  Schedule schedule = Schedule::slot_rules;
  // How long a pass waits for the source's read (tests drive passes with short budgets).
  std::chrono::milliseconds wait{0};
  // The read takes the one command-line permit (one tool run at a time).
  bool cli = false;
  // The source's kind on its card.
  SourceKind kind = SourceKind::local_cli;

  // When a scheduled source is read again (core/freshness.h): a good value after `interval`
  // ms (0: the source has a schedule of its own), a failed read after the back-off of its
  // failure count, past the list the interval.
  uint64_t interval = 0;
  std::span<const uint64_t> retry;
  // A value that says itself when it stops being current: true once it has (at `now`, ms).
  std::function<bool(const json& value, int64_t now)> value_over;

  // The credential slot of the key the user pastes for the source; none: the source has no key.
  std::optional<std::size_t> key_slot;
  // The live test of a pasted key before it is stored: an answer (for a source with regions,
  // the region that took the key) or the failure to show.
  std::function<Outcome(const std::string& key)> key_test;

  // Makes the card's reading from the source's cached answer (a pure mapping); a source
  // without one shows no reading.
  std::function<SourceReading(const json& value, double now_ms)> reading;

  // The source's own rules in the generic steps of a pass.
  // The error text when a check or read throws; empty: "<name>: could not read".
  std::string error_text_on_throw;
  // A failed read writes "<name>=err fails=<n> <error>" to poll.log and files a report.
  bool failure_log = false;
  // A failed read whose error text contains "unexpected answer" files a report.
  bool report_unexpected_answer = false;
  // A sign-in error also drops the last good value.
  bool value_reset_on_signin_error = false;
  // The value the snapshot shows carries its age in seconds as `ageSeconds`.
  bool age_in_value = false;
  // The age in seconds of a value at `now` (ms), when the value itself says how old it is.
  std::function<std::optional<int64_t>(const json& value, int64_t now)> age_of;

  // What the page's refresh command asks of the source's slot.
  enum class OnRefresh { nothing, force, force_after_error };
  OnRefresh on_refresh = OnRefresh::nothing;
  // What opening the panel asks of a stale reading (last tried and read over two minutes ago).
  enum class OnPanelOpen { nothing, force_if_stale, force_if_stale_and_signed_in };
  OnPanelOpen on_panel_open = OnPanelOpen::nothing;
  // A source that keeps its reading outside the slots: how to ask for a new read (the refresh
  // command's and a shown source's force), and its own check when the panel opens.
  std::function<void()> read_again;
  std::function<void()> panel_open_check;
  // The desktop application the source belongs to, looked up on the PATH; empty: none.
  std::string app_program;
  // The source's help links (set-up pages, key pages) the pages open by key.
  std::span<const SourceLink> links;
  // Puts the source's reading of a pass into the snapshot fields it has of its own.
  std::function<void(Snapshot& snapshot, const ReadingRecord& reading)> snapshot_fill;
  // A local read's words in the pass's poll line: "<poll_name>=true|false" (whether a value
  // is shown) and "<poll_error_key>=<error or None>".
  std::string poll_name;
  std::string poll_error_key;
  // A boolean settings key an older version kept the source's visibility in (false hides):
  // read when the source has no visibility of its own, and written along with it.
  std::string legacy_visibility_key;
  // The tool's own logs of the tokens it spent, which the token-history scan totals per day;
  // nothing: none.
  std::optional<TokenLogRules> token_log;
};

// A copy of a source's entry.
SourceEntry source_entry(std::size_t source);
// Calls `read` with the source's entry under the entries' lock: `read` only copies out what
// it needs, and never calls back into the entries.
void source_entry_visit(std::size_t source, const std::function<void(const SourceEntry&)>& read);
// One member of a source's entry, without a copy of the rest.
template <class T>
T source_entry_get(std::size_t source, T SourceEntry::*member) {
  std::optional<T> out;
  source_entry_visit(source, [&](const SourceEntry& entry) { out.emplace(entry.*member); });
  return std::move(*out);
}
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

// The address of a help link, searched source by source and link by link.
std::optional<std::string_view> source_link_find(std::string_view key);

// How long a pass waits for a source's read.
std::chrono::milliseconds source_wait_budget(std::size_t source);

// The one permit that serialises every command-line tool read; hold it with PermitHold.
Permit& cli_permit();

// The text a source shows when one of its checks or reads threw.
std::string source_throw_text(std::size_t source);

// Runs the reader of a source read on the slot rules; other sources, and sources without a
// reader, answer "no reader".
Outcome source_read(std::size_t source, const std::optional<std::string>& key,
                    const std::filesystem::path& data_dir);

// The task body the pass spawns for a due scheduled source. The pass has set the cell's
// in_flight; this clears it as its last step, whatever happens. With the slot's epoch as the
// pass found it before taking the key, an outcome whose slot has been reset since is dropped
// and a new pass started, so it cannot mark a key saved meanwhile as rejected.
void source_read_task(std::size_t source, std::optional<std::string> key,
                      std::filesystem::path data_dir, std::optional<uint64_t> epoch = std::nullopt);

// The task body of the local reads of Antigravity and Codex: the outcome goes to the cell.
void local_read_task(std::size_t source, std::filesystem::path data_dir);

}  // namespace tally
