// Manus's credits, read from its web API with the user's stored key: one GET whose answer may
// carry the credit fields at the top level or in a wrapper object, in snake_case or
// camelCase, as numbers or numeric texts, with times as numbers or date-time texts. The
// reader hands on one normalised object (keys in byte order, only those the reply had):
//   addon_credits, event_credits, free_credits, max_refresh_credits, periodic_credits,
//   pro_monthly_credits, refresh_credits, total_credits   number, or null when not numeric
//   current_period_end, next_refresh_time                  whole seconds since the epoch
//   refresh_interval                                       text in ASCII lower case
#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "util/outcome.h"

namespace tally {

// The answer of one request: the Manus answer, or "Manus key not accepted" (401, 403),
// "manus: unexpected answer, fields {fields}" (200 without usable credits or error code), or
// "manus: HTTP {status} {code}" (anything else). `reply` is null when the body was no JSON.
Outcome manus_answer_parse(long status, const json& reply);

// The field list of an unexpected answer: the reply's keys, then " / {wrapper}: {keys}" for
// the first wrapper member that is an object.
std::string manus_fields_detail(const json& reply);

// Sends the usage request with the key and parses its answer. A key that could not go into a
// header as it is sends nothing: "Manus key looks wrong". Transport failures are "manus: "
// and the client's message without the request's address. Redirects are never followed, so
// the key never goes to another host; the body is read up to a cap.
Outcome manus_usage_fetch(const std::string& key);

// Test seam, set by tests only: an address ("http://127.0.0.1:port") in place of the API's
// host; the empty text restores it.
void manus_test_base_set(std::string base);

}  // namespace tally
