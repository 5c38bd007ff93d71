#include "readers/antigravity/antigravity_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/antigravity/antigravity_reading.h"

namespace tally {

void antigravity_source_install() {
  SourceEntry entry = source_entry(kAntigravity);
  entry.reading = antigravity_reading_build;
  source_entry_set(kAntigravity, std::move(entry));
}

}  // namespace tally
