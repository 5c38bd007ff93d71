#include "readers/antigravity/antigravity_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/antigravity/antigravity_locator.h"
#include "readers/antigravity/antigravity_read.h"
#include "readers/antigravity/antigravity_reading.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kAntigravityLinks[] = {
    {"antigravity-download", "https://antigravity.google/download"},
    {"antigravity-terms", "https://antigravity.google/terms"}};

}  // namespace

void antigravity_source_install() {
  source_row_name(kAntigravity, "a", "antigravity");
  SourceEntry entry = source_entry(kAntigravity);
  entry.detect = antigravity_installed;
  // The pass's local read task runs this and keeps the outcome in the source's read cell.
  entry.read = [](const std::optional<std::string>&, const std::filesystem::path&) {
    return antigravity_read();
  };
  entry.reading = antigravity_reading_build;
  entry.snapshot_fill = [](Snapshot& s, const ReadingRecord& r) {
    s.antigravity = r.value;
    s.antigravityError = r.error;
    s.antigravityAge = r.age;
  };
  entry.poll_name = "antigravity";
  entry.poll_error_key = "ae";
  entry.links = kAntigravityLinks;
  entry.schedule = SourceEntry::Schedule::every_pass;
  entry.wait = std::chrono::seconds(20);
  entry.kind = SourceKind::local_process;
  // Antigravity's launcher as its Linux packages install it.
  entry.app_program = "antigravity";
  source_entry_set(kAntigravity, std::move(entry));
}

}  // namespace tally
