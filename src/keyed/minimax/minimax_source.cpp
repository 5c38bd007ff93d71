/*
 * Registers the source at start-up. It names the source's row, fills its table entry from the
 * keyed source at the same index, attaches the international and mainland key-page help links and
 * stores the entry back.
 */
#include "keyed/minimax/minimax_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/keyed_source.h"
#include "keyed/keyed_table.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kMiniMaxLinks[] = {
    {"minimax-keys", "https://www.minimax.io/platform/user-center/basic-information/interface-key"},
    {"minimax-keys-cn",
     "https://platform.minimaxi.com/user-center/basic-information/interface-key"}};

}  // namespace

void minimax_source_install() {
  source_row_name(kMiniMax, "minimax", "minimax");
  SourceEntry entry = source_entry(kMiniMax);
  keyed_entry_fill(entry, *keyed_source_by_index(kMiniMax));
  entry.links = kMiniMaxLinks;
  source_entry_set(kMiniMax, std::move(entry));
}

}  // namespace tally
