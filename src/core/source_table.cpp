#include "core/source_table.h"

namespace tally {

namespace {

std::array<SourceSpec, kSourceCount> rows_numbered() {
  std::array<SourceSpec, kSourceCount> rows{};
  for (std::size_t i = 0; i < kSourceCount; ++i) rows[i].index = static_cast<uint8_t>(i);
  return rows;
}

std::array<SourceSpec, kSourceCount> g_rows = rows_numbered();

}  // namespace

const std::array<SourceSpec, kSourceCount>& source_table() { return g_rows; }

void source_row_name(std::size_t row, std::string_view id, std::string_view name) {
  SourceSpec& spec = g_rows.at(row);
  // Written only when it changes, so a second install never writes under a reader.
  if (spec.id != id) spec.id = id;
  if (spec.name != name) spec.name = name;
}

const SourceSpec* source_find(std::string_view text) {
  for (const auto& row : g_rows) {
    if (row.name.empty() && row.id.empty()) continue;
    if (row.name == text || row.id == text) return &row;
  }
  return nullptr;
}

}  // namespace tally
