// Rules every parser of a keyed provider's answer follows, kept here so that the providers
// (and other readers of HTTP answers) word their failures alike: rejected keys, other HTTP
// statuses, answers of an unknown shape and error codes inside an answer; plus currency codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tally {

// "{label} key not accepted": the text every rejection of a key ends in.
std::string key_rejected_text(std::string_view label);

// Whether an error text is a rejection of the key ("... key not accepted").
bool key_rejected_is(std::string_view error);

// Whether an error text says the answer had a shape the parser does not know.
bool unexpected_answer_is(std::string_view error);

// The failure of an answer whose status is not 200: "{label} key not accepted" for 401 and
// 403, else "{id}: HTTP {status} {code}" with the body's error code (no trailing space when
// the code is empty). Nothing for 200.
std::optional<std::string> http_status_failure(uint16_t status, const json& body,
                                               std::string_view label, std::string_view id);

// "{id}: unexpected answer, fields {shape of the body}".
std::string unexpected_answer_text(std::string_view id, const json& body);

// A non-zero whole-number error code (one that fits 64 bits) at a place in an answer;
// nothing for zero, a fraction, another type or no value.
std::optional<int64_t> nonzero_code(const json* value);

// "{id}: error {code}", the code's decimal digits kept to word characters (a minus sign goes).
std::string code_error_text(std::string_view id, int64_t code);

// A currency code from a JSON text: trimmed, upper-cased, exactly three letters A-Z.
std::optional<std::string> currency_code_parse(const json* value);

}  // namespace tally
