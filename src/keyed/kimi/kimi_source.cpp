/*
 * Registers the source at start-up. It names the source's row, fills its table entry from the
 * keyed source at the same index, attaches the two key-page help links and stores the entry back.
 */
#include "keyed/kimi/kimi_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/keyed_source.h"
#include "keyed/keyed_table.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kKimiLinks[] = {
    {"kimi-keys", "https://platform.moonshot.ai/console/api-keys"},
    {"kimi-keys-cn", "https://platform.moonshot.cn/console/api-keys"}};

}  // namespace

void kimi_source_install() {
  source_row_name(kKimi, "kimi", "kimi");
  SourceEntry entry = source_entry(kKimi);
  keyed_entry_fill(entry, *keyed_source_by_index(kKimi));
  entry.links = kKimiLinks;
  source_entry_set(kKimi, std::move(entry));
}

}  // namespace tally
