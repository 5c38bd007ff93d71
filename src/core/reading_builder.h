// Turns a source's cached answer (the JSON its reader made) into the reading of its card:
// limit windows, balances, spend, used amounts, plan, renewal time and detail flags.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cards.h"
#include "util/json.h"

namespace tally {

// The reading of one source's cached answer at time `now_ms` (ms since the epoch). Nothing
// when the value is not a JSON object or when no mapping is known for the source id.
std::optional<SourceReading> reading_build(std::string_view source_id, const json& value,
                                           double now_ms);

// Appends a window made from an object holding `used_percentage` (a finite number) and
// `resets_at` (a date-time text or Unix seconds); nothing without such an object.
void percent_window_push(std::vector<LimitWindow>& windows, double now_ms, const json* object,
                         WindowKind kind, std::string id, std::optional<double> mins,
                         std::optional<std::string> group, std::string_view group_id);

// The reading of Grok's usage answer.
SourceReading grok_reading_build(const json& value, double now_ms);

// A number as it appears in identifiers: a whole number below 9e15 in magnitude as a decimal
// integer ("300"), any other number in its shortest decimal form ("1.5"); "undefined" for a
// value that is not a number.
std::string number_text_format(const json& value);

}  // namespace tally
