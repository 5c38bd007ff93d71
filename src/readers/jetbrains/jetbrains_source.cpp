/*
 * Registers JetBrains AI in the dispatcher. It names the row, then copies the current entry and
 * sets detection, prerequisite, reader, reading mapping and help links, and stores it back. Last,
 * it adds the source's rules. Detection and prerequisite both depend only on whether a quota file
 * is found.
 */
#include "readers/jetbrains/jetbrains_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/jetbrains/jetbrains_quota.h"
#include "readers/jetbrains/jetbrains_reading.h"
#include "readers/jetbrains/jetbrains_rules.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kJetBrainsLinks[] = {
    {"jetbrains-ai",
     "https://www.jetbrains.com/help/ai-assistant/installation-guide-ai-assistant.html"}};

}  // namespace

void jetbrains_source_install() {
  source_row_name(kJetBrains, "jetbrains", "jetbrains");
  SourceEntry entry = source_entry(kJetBrains);
  // Each call searches for the quota files again, so installing or removing the tool shows on the
  // next check.
  entry.detect = [] { return jetbrains_quota_files_find().has_value(); };
  entry.prerequisite = [](const std::filesystem::path&) {
    return jetbrains_quota_files_find()
               ? Prerequisite::ready_with()
               : Prerequisite::missing_with("JetBrains AI is not installed");
  };
  // The key and path arguments are ignored; the reader needs only the quota file.
  entry.read = [](const std::optional<std::string>&, const std::filesystem::path&) {
    return jetbrains_quota_read();
  };
  entry.reading = jetbrains_reading_build;
  entry.links = kJetBrainsLinks;
  source_entry_set(kJetBrains, std::move(entry));
  // Called after this entry is stored, because the rules do their own copy and store of the entry;
  // running them before the store above would lose their settings.
  jetbrains_rules_install();
}

}  // namespace tally
