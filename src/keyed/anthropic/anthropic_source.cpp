/*
 * Registers the anthropic source at start-up: names its row, fills its dispatcher entry from the
 * keyed-source table, adds its single help link and stores the entry back.
 */
#include "keyed/anthropic/anthropic_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/keyed_source.h"
#include "keyed/keyed_table.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kAnthropicLinks[] = {
    {"anthropic-admin-keys", "https://console.anthropic.com/settings/admin-keys"}};

}  // namespace

void anthropic_source_install() {
  source_row_name(kAnthropic, "anthropic", "anthropic");
  SourceEntry entry = source_entry(kAnthropic);
  // The keyed lookup's result is dereferenced as it is, so kAnthropic needs a keyed source.
  keyed_entry_fill(entry, *keyed_source_by_index(kAnthropic));
  entry.links = kAnthropicLinks;
  source_entry_set(kAnthropic, std::move(entry));
}

}  // namespace tally
