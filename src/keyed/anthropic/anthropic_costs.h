// The Anthropic organisation's cost report for the current month, read with an admin key.
#pragma once

#include <string>
#include <string_view>

#include "core/cards.h"
#include "keyed/keyed_table.h"

namespace tally {

// "?starting_at={month start as %Y-%m-%dT%H:%M:%SZ}&bucket_width=1d&limit=31".
std::string anthropic_cost_query(double now_ms);

// The month's costs per currency (the report gives cents), or the failure text.
Outcome anthropic_cost_parse(const KeyedAnswer& answer, std::string_view region);

// The month's spend while the cached month is the current one.
SourceReading anthropic_reading_build(const json& value, double now_ms);

}  // namespace tally
