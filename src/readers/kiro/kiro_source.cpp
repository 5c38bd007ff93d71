/*
 * Registers Kiro in the dispatcher. It names the row, then copies the current entry and sets its
 * detection, prerequisite and reader, which all rely on finding the command-line tool. It also
 * sets the reading mapping, refresh rule, wait, interval and retry, and stores the entry back.
 */
#include "readers/kiro/kiro_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/kiro/kiro_read.h"
#include "readers/kiro/kiro_reading.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kKiroLinks[] = {{"kiro-install", "https://kiro.dev/docs/cli/"}};
// A retry list with a single step.
constexpr uint64_t kRetryKiro[] = {300000};

}  // namespace

void kiro_source_install() {
  source_row_name(kKiro, "kiro", "kiro");
  SourceEntry entry = source_entry(kKiro);
  // Detection only looks for the executable; it does not run it.
  entry.detect = [] { return kiro_exe_find().has_value(); };
  entry.prerequisite = [](const std::filesystem::path&) {
    return kiro_exe_find() ? Prerequisite::ready_with()
                           : Prerequisite::missing_with("Kiro CLI is not installed");
  };
  // The key and path are ignored; the reader runs the tool with its default deadline.
  entry.read = [](const std::optional<std::string>&, const std::filesystem::path&) {
    return kiro_read();
  };
  entry.reading = kiro_reading_build;
  entry.on_refresh = SourceEntry::OnRefresh::force_after_error;
  entry.links = kKiroLinks;
  entry.wait = std::chrono::seconds(10);
  // Marks the source as one that runs a command-line tool.
  entry.cli = true;
  entry.kind = SourceKind::local_cli;
  entry.interval = 900000;
  entry.retry = kRetryKiro;
  entry.report_unexpected_answer = true;
  source_entry_set(kKiro, std::move(entry));
}

}  // namespace tally
