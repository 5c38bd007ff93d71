// UTF-8 text: validation, lossy decoding, counting and cutting by Unicode scalar values,
// UTF-16 lengths, Unicode white space and full lower-casing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

bool utf8_valid(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD.
std::string utf8_decode_lossy(std::string_view bytes);

// The scalar value at byte `at` (before the end), decoded the same way: U+FFFD for a maximal
// invalid subpart. Answers how many bytes it took (at least 1).
std::size_t utf8_decode_at(std::string_view bytes, std::size_t at, char32_t& c);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t utf8_count(std::string_view text);

// The first / last n scalar values of valid UTF-8 text.
std::string utf8_first(std::string_view text, std::size_t n);
std::string utf8_last(std::string_view text, std::size_t n);

// Length of valid UTF-8 text in UTF-16 code units.
std::size_t utf16_length(std::string_view text);

void utf8_append(std::string& out, char32_t c);
std::u32string utf8_to_u32(std::string_view text);
std::string u32_to_utf8(std::u32string_view text);

// Unicode White_Space property (which U+FEFF does not have).
bool is_white_space(char32_t c);
// A control character (general category Cc: C0, DEL and C1).
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// Trims Unicode white space from both ends of valid UTF-8 text.
std::string trim_white_space(std::string_view text);
bool is_blank(std::string_view text);

// Full Unicode lower-casing of valid UTF-8 text (U+212A KELVIN SIGN becomes "k").
std::string lower_full(std::string_view text);

}  // namespace tally
