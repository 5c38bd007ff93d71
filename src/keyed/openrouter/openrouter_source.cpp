/*
 * Registers the source at start-up. It names the source's row, fills its table entry from the
 * keyed source at the same index, attaches the key-page help link and stores the entry back.
 */
#include "keyed/openrouter/openrouter_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/keyed_source.h"
#include "keyed/keyed_table.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kOpenRouterLinks[] = {
    {"openrouter-keys", "https://openrouter.ai/settings/keys"}};

}  // namespace

void openrouter_source_install() {
  source_row_name(kOpenRouter, "openrouter", "openrouter");
  SourceEntry entry = source_entry(kOpenRouter);
  keyed_entry_fill(entry, *keyed_source_by_index(kOpenRouter));
  entry.links = kOpenRouterLinks;
  source_entry_set(kOpenRouter, std::move(entry));
}

}  // namespace tally
