// Texts every parser of a provider's JSON answer shares: picking an error code, describing
// an answer's shape for "unexpected answer" messages, and checking key, token and label texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tally {

// The error code of an answer body: the first of /error/code, /error/type, the top-level
// `code` and /base_resp/status_code that is a text or a number, kept to word characters
// (at most 40); the empty text when there is none.
std::string api_error_code(const json& body);

// The shape of an answer body: its keys (word characters, sorted, joined with ","), then
// " / {key}[0]: {keys}" for the first array of objects or " / {key}: {keys}" for the first
// object one level down. "none" for a body that is not an object.
std::string json_fields_describe(const json& body);

// The keys of an object in its own order, kept to word characters and joined with ",";
// "none" for a value that is not an object.
std::string json_key_list(const json& value);

// Only the characters A-Z, a-z, 0-9 and "_" of the text, at most `max_count` of them.
std::string text_keep_word_chars(std::string_view text, std::size_t max_count);

// Whether a pasted key or a received token looks usable: 1 to 512 bytes of UTF-8 with no
// white space and no control character.
bool token_text_valid(std::string_view text);

// A display label from a JSON text: control characters U+0000-U+001F and U+007F removed,
// white space trimmed, cut to at most 40 UTF-16 code units. Nothing for an empty result,
// for a value that is not a text and for no value.
std::optional<std::string> label_text_clean(const json* value);
std::optional<std::string> label_text_clean(std::string_view text);

}  // namespace tally
