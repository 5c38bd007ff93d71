// OpenRouter's answer about a key: its spending limit, how often that limit resets, what is
// left of it and what the key has spent; and the reading made of it.
#pragma once

#include <string_view>

#include "core/cards.h"
#include "keyed/keyed_table.h"

namespace tally {

// The cache value {limit, limit_remaining, limit_reset, usage, usage_monthly, resets_at}
// of an answer, or the failure text.
Outcome openrouter_key_parse(const KeyedAnswer& answer, std::string_view region);

// A window of the key's limit when it resets daily, weekly or monthly, else the balance left
// of it; the spend so far.
SourceReading openrouter_reading_build(const json& value, double now_ms);

}  // namespace tally
