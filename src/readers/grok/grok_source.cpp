#include "readers/grok/grok_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/grok/grok_reading.h"
#include "readers/grok/grok_rules.h"

namespace tally {

void grok_source_install() {
  SourceEntry entry = source_entry(kGrok);
  entry.reading = grok_reading_build;
  entry.snapshot_fill = [](Snapshot& s, const ReadingRecord& r) {
    s.grok = r.value;
    s.grokError = r.error;
  };
  source_entry_set(kGrok, std::move(entry));
  grok_rules_install();
}

}  // namespace tally
