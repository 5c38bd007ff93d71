#include "core/reading_builder.h"

#include "core/dispatcher.h"
#include "core/source_table.h"

namespace tally {

std::optional<SourceReading> reading_build(std::string_view source_id, const json& value,
                                           double now_ms) {
  if (!value.is_object()) return std::nullopt;
  for (const SourceSpec& row : source_table()) {
    if (row.id != source_id) continue;
    const SourceEntry entry = source_entry(row.index);
    if (!entry.reading) return std::nullopt;
    return entry.reading(value, now_ms);
  }
  return std::nullopt;
}

}  // namespace tally
