// Values every parser of a provider's JSON answer shares: numbers, and dates with or
// without a zone (a local date-time is read in the local time zone, see util/local_time.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tally {

// A JSON number, or a text that holds one (white space around it allowed), as a float;
// nothing for anything else, for no value and for a result that is not finite.
std::optional<double> json_number_get(const json* value);
inline std::optional<double> json_number_get(const json& value) { return json_number_get(&value); }

// Milliseconds since the Unix epoch of an RFC 3339 date-time ("T", "t" or a space between
// date and time, any number of fraction digits, "Z" or a numeric offset); nothing for any
// other text.
std::optional<double> rfc3339_parse(std::string_view text);

// Milliseconds since the Unix epoch of an RFC 3339 date-time; else of
// "YYYY-MM-DDTHH:MM:SS[.fff]" or "YYYY-MM-DDTHH:MM" in the local time zone (the earlier
// instant when the local time occurs twice, nothing when it does not exist); else of
// "YYYY-MM-DD" at 00:00 UTC. Whole milliseconds; nothing when no form matches.
std::optional<double> datetime_text_parse(std::string_view text);

}  // namespace tally
