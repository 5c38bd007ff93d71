// JSON helpers beside nlohmann::json: strict parsing that never throws, dumping that
// never throws on bad UTF-8, a string escaper and the one number writer for cards.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Parses one JSON value with nothing but white space around it; nothing on any error.
std::optional<json> json_parse(std::string_view text);

// Removes every leading U+FEFF.
std::string_view strip_boms(std::string_view text);

// Compact JSON text; invalid UTF-8 inside strings is replaced, never thrown.
std::string json_dump(const json& value);
std::string json_dump(const ordered_json& value);

// Appends a JSON string literal (quotes included) for the text.
void json_write_string(std::string& out, std::string_view text);

// Writes a float as the cards need it: an integral value below 9e15 in magnitude as a
// plain integer (-0.0 as 0), NaN and the infinities as null, anything else in the
// shortest form that reads back as the same double, with a plain exponent ("1e16").
void json_number_write(double value, std::string& out);

// Decimal text of a signed integer: a leading minus for negatives, no other sign.
std::string integer_text_format(int64_t value);

// The integer value of a JSON number when it is a whole number that fits in int64.
std::optional<int64_t> json_int64(const json& value);

}  // namespace tally
