/*
 * Registers the source at start-up. It names the source's row, fills its table entry from the
 * keyed source at the same index, attaches the admin-key help link and stores the entry back.
 */
#include "keyed/openai/openai_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/keyed_source.h"
#include "keyed/keyed_table.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kOpenAiLinks[] = {
    {"openai-admin-keys", "https://platform.openai.com/settings/organization/admin-keys"}};

}  // namespace

void openai_source_install() {
  source_row_name(kOpenAi, "openai", "openai");
  SourceEntry entry = source_entry(kOpenAi);
  keyed_entry_fill(entry, *keyed_source_by_index(kOpenAi));
  entry.links = kOpenAiLinks;
  source_entry_set(kOpenAi, std::move(entry));
}

}  // namespace tally
