// What a keyed source's dispatcher entry gets from its table row: found on this machine when
// its credential slot is known to hold a key, read when a key is stored (none: the pass skips
// it quietly), read with the generic keyed read, and mapped with the row's reading.
#pragma once

#include "core/dispatcher.h"
#include "keyed/keyed_table.h"

namespace tally {

void keyed_entry_fill(SourceEntry& entry, const KeyedSource& source);

}  // namespace tally
