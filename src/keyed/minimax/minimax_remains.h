// MiniMax's token plan: what remains of each model's 5-hour interval and week, and the
// reading made of it.
#pragma once

#include <optional>
#include <string_view>

#include "core/cards.h"
#include "keyed/keyed_table.h"

namespace tally {

// The cache value {plan, buckets: [{name, five, five_start, five_end, week, week_end}]} of
// an answer, or the failure text.
Outcome minimax_remains_parse(const KeyedAnswer& answer, std::string_view region);

// Up to two windows per model: its 5-hour interval and its week.
SourceReading minimax_reading_build(const json& value, double now_ms);

// A time given in seconds (up to 1e12) or milliseconds (above), in milliseconds; nothing
// for anything that is not a positive finite number.
std::optional<double> minimax_time_ms(const json* value);

}  // namespace tally
