// The reading of Antigravity's quota answer: a pure mapping from the cached answer to the card's
// reading at a given time.
#pragma once

#include "core/cards.h"
#include "util/json.h"

namespace tally {

// The reading of the answer at time `now_ms` (ms since the epoch).
SourceReading antigravity_reading_build(const json& value, double now_ms);

}  // namespace tally
