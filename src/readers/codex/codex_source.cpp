/*
 * Registers Codex in the source table: its row name, a detection check, the read of the default
 * account, the reading builder, the token-log rules and the snapshot members it fills. The entry
 * starts from the table's current one and is written back whole, so fields not set here keep their
 * values.
 */
#include "readers/codex/codex_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/codex/codex_locator.h"
#include "readers/codex/codex_read.h"
#include "readers/codex/codex_reading.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kCodexLinks[] = {{"codex-app", "https://openai.com/codex/"},
                                      {"codex-install", "https://developers.openai.com/codex/cli"}};

}  // namespace

void codex_source_install() {
  source_row_name(kCodex, "x", "codex");
  SourceEntry entry = source_entry(kCodex);
  entry.detect = codex_installed;
  // The first argument is ignored; the default read depends only on the data folder.
  entry.read = [](const std::optional<std::string>&, const std::filesystem::path& data_dir) {
    return codex_default_read(data_dir);
  };
  entry.reading = codex_reading_build;
  // The tokens of the last turn of every token_count event.
  entry.token_log = TokenLogRules{
      "codex-tokens",
      ".codex/sessions",
      "\"token_count\"",
      {},
      {"timestamp"},
      {},
      {{"payload", "info", "last_token_usage", "total_tokens"}},
  };
  // Copies the record's value, error and age into the Codex members of the snapshot.
  entry.snapshot_fill = [](Snapshot& s, const ReadingRecord& r) {
    s.codex = r.value;
    s.codexError = r.error;
    s.codexAge = r.age;
  };
  entry.poll_name = "codex";
  entry.poll_error_key = "ce";
  entry.links = kCodexLinks;
  entry.schedule = SourceEntry::Schedule::every_pass;
  entry.wait = std::chrono::seconds(20);
  entry.kind = SourceKind::local_cli;
  source_entry_set(kCodex, std::move(entry));
}

}  // namespace tally
