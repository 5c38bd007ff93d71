#include "readers/manus/manus_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/manus/manus_reading.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kManusLinks[] = {
    {"manus-keys", "https://manus.im/app?show_settings=integrations"}};

}  // namespace

void manus_source_install() {
  SourceEntry entry = source_entry(kManus);
  entry.reading = manus_reading_build;
  entry.snapshot_fill = [](Snapshot& s, const ReadingRecord& r) {
    s.manus = r.value;
    s.manusError = r.error;
  };
  entry.links = kManusLinks;
  source_entry_set(kManus, std::move(entry));
}

}  // namespace tally
