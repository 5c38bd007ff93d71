#include "keyed/copilot/copilot_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/copilot/copilot_reading.h"

namespace tally {

void copilot_source_install() {
  SourceEntry entry = source_entry(kCopilot);
  entry.reading = copilot_reading_build;
  entry.on_refresh = SourceEntry::OnRefresh::force;
  source_entry_set(kCopilot, std::move(entry));
}

}  // namespace tally
