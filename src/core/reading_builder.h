// Turns a source's cached answer (the JSON its reader made) into the reading of its card:
// limit windows, balances, spend, used amounts, plan, renewal time and detail flags. The
// mapping itself belongs to the source and sits in its dispatcher entry.
#pragma once

#include <optional>
#include <string_view>

#include "core/cards.h"
#include "util/json.h"

namespace tally {

// The reading of one source's cached answer at time `now_ms` (ms since the epoch). Nothing
// when the value is not a JSON object, when no row has the id or when the row's entry has no
// reading mapping.
std::optional<SourceReading> reading_build(std::string_view source_id, const json& value,
                                           double now_ms);

}  // namespace tally
