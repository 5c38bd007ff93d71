// Reading members of a parsed answer without throwing: every accessor takes a possibly
// missing value and answers nothing when the value is absent or of another type.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tally {

// The member of an object; nothing for no value, a value that is not an object or a
// missing member.
const json* at(const json* value, std::string_view key);

// The value at a path of member names; nothing as soon as one step is missing.
const json* at(const json& value, std::initializer_list<std::string_view> keys);

// A JSON number as a double (NaN and infinities included).
std::optional<double> number(const json* value);

// A finite JSON number.
std::optional<double> finite(const json* value);

// The value as a JSON number when it is a finite number, else null (for answers that keep a
// member's place when its value is unusable).
json finite_or_null(const json* value);
json finite_or_null(const std::optional<double>& value);

// A finite JSON number above zero.
std::optional<double> positive(const json* value);

// A JSON text; nothing for any other value.
const std::string* text(const json* value);

// Whether the value is the text `expected` exactly.
bool text_is(const json* value, std::string_view expected);

// A finite number of seconds as milliseconds.
std::optional<double> seconds_to_ms(const json* value);

}  // namespace tally
