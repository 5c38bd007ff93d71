/*
 * Registers Grok as a source: it names the row, gives the dispatcher its detection, prerequisite,
 * reader, reading mapping and snapshot filling, then lets grok_rules_install adjust the same entry
 * and registers the grok_set command body.
 */
#include "readers/grok/grok_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/grok/grok_commands.h"
#include "readers/grok/grok_read.h"
#include "readers/grok/grok_reading.h"
#include "readers/grok/grok_rules.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kGrokLinks[] = {{"grok-install", "https://docs.x.ai/docs/overview"}};

}  // namespace

void grok_source_install() {
  source_row_name(kGrok, "g", "grok");
  SourceEntry entry = source_entry(kGrok);
  // Detection and the prerequisite each search for the tool again, so an install or a removal
  // shows up at the next call.
  entry.detect = [] { return grok_exe_find().has_value(); };
  entry.prerequisite = [](const std::filesystem::path&) {
    return grok_exe_find() ? Prerequisite::ready_with()
                           : Prerequisite::missing_with("Grok CLI is not installed");
  };
  // Both arguments are ignored, and grok_read runs with its default waits.
  entry.read = [](const std::optional<std::string>&, const std::filesystem::path&) {
    return grok_read();
  };
  entry.reading = grok_reading_build;
  entry.snapshot_fill = [](Snapshot& s, const ReadingRecord& r) {
    s.grok = r.value;
    s.grokError = r.error;
  };
  entry.links = kGrokLinks;
  source_entry_set(kGrok, std::move(entry));
  // Must run after source_entry_set, because it reads back the stored entry and overwrites it.
  grok_rules_install();
  command_body_set("grok_set", grok_set_body);
}

}  // namespace tally
