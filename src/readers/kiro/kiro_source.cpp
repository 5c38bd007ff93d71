#include "readers/kiro/kiro_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/kiro/kiro_reading.h"

namespace tally {

void kiro_source_install() {
  SourceEntry entry = source_entry(kKiro);
  entry.reading = kiro_reading_build;
  entry.on_refresh = SourceEntry::OnRefresh::force_after_error;
  source_entry_set(kKiro, std::move(entry));
}

}  // namespace tally
