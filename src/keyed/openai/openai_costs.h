// The OpenAI organisation's cost report for the current month, read with an admin key.
#pragma once

#include <string>
#include <string_view>

#include "core/cards.h"
#include "keyed/keyed_table.h"

namespace tally {

// "?start_time={month start in Unix seconds}&bucket_width=1d&limit=31".
std::string openai_cost_query(double now_ms);

// The month's costs per currency, or the failure text.
Outcome openai_cost_parse(const KeyedAnswer& answer, std::string_view region);

// The month's spend while the cached month is the current one.
SourceReading openai_reading_build(const json& value, double now_ms);

}  // namespace tally
