// Reading the Grok agent's answers: the billing configuration it returns, turned into the
// Grok answer, and the text of an error answer.
//
// The Grok answer (every member present, null when unknown):
//   tier            the subscription tier, control characters removed, at most 40 characters
//   period          "weekly", "daily", "monthly", "unknown" or the tool's own period word
//   periodStart, periodEnd   the billing period, seconds since the epoch
//   usedPercent     percent of the period's allowance used, 0..100
//   onDemandCap, onDemandUsed, prepaidBalance   the tool's numbers of the same names
//   unified         whether the account has unified billing
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/outcome.h"

namespace tally {

// A time of the answer in seconds since the epoch: an RFC 3339 text, a text that is a
// decimal number, or a number; one above 1e12 counts as milliseconds. Truncated toward
// zero and saturated (not-a-number gives 0). Nothing for other values.
std::optional<int64_t> grok_time_parse(const json* value);

// The Grok answer from the billing answer's `result` (null when it had none). Error:
// "grok: format changed, fields {keys}[ / config: {keys}]" when it is not an object with an
// object `config`, or when it says neither how much is used nor when the period ends.
Outcome grok_billing_parse(const json& result);

// The error text of an answer's `error` member: "grok: not signed in" when its message or
// data speak of a missing sign-in, "grok: format changed, method not found" for the code
// -32601, else "grok: " and the message cleaned (control characters removed, at most 120
// characters, trimmed; "error" when nothing is left).
std::string grok_error_text(const json& error);

}  // namespace tally
