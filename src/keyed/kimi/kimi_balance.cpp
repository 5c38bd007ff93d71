/*
 * Turns the provider's balance answer into a cache value, and later turns that value into a
 * reading. kimi_balance_parse checks for failures first, then keeps the available, voucher and
 * cash balances with a currency chosen by region. kimi_reading_build reads only available and
 * currency back from that value.
 */
#include "keyed/kimi/kimi_balance.h"

#include "core/reading_parts.h"
#include "keyed/keyed_answers.h"
#include "util/json_access.h"

namespace tally {

namespace {

constexpr std::string_view kKimiId = "kimi";
constexpr std::string_view kKimiLabel = "Kimi";

}  // namespace

Outcome kimi_balance_parse(const KeyedAnswer& answer, std::string_view region) {
  // Kimi reports some failures inside an answer of status 200.
  if (answer.status == 200 && answer.body.is_object()) {
    // A nonzero code fails the read even when the HTTP status is 200. It is checked before the
    // generic status check, so the code's own text is what gets reported.
    if (auto code = nonzero_code(at(&answer.body, "code"))) {
      return Outcome::failure(code_error_text(kKimiId, *code));
    }
  }
  // Only the "cn" region reports CNY; every other region reports USD.
  const char* currency = region == "cn" ? "CNY" : "USD";
  if (auto failure = http_status_failure(answer.status, answer.body, kKimiLabel, kKimiId)) {
    return Outcome::failure(*failure);
  }
  const json* data = at(&answer.body, "data");
  auto available = finite(at(data, "available_balance"));
  if (data == nullptr || !data->is_object() || !available) {
    return Outcome::failure(unexpected_answer_text(kKimiId, answer.body));
  }
  json out = json::object();
  out["available"] = *available;
  // Voucher and cash are optional: a missing or non-finite value is stored as null instead of
  // failing the read, unlike available.
  out["voucher"] = finite_or_null(at(data, "voucher_balance"));
  out["cash"] = finite_or_null(at(data, "cash_balance"));
  out["currency"] = currency;
  return Outcome::answer(std::move(out));
}

SourceReading kimi_reading_build(const json& value, double) {
  SourceReading r;
  auto available = finite(at(&value, "available"));
  const std::string* currency = text(at(&value, "currency"));
  if (available && currency != nullptr) {
    r.balances.push_back(Balance{"kimi:balance", *available, "money", *currency});
    // A balance of exactly zero counts as depleted, as does a negative one.
    if (*available <= 0) flag_add(r.detail, "credits_depleted");
  }
  return r;
}

}  // namespace tally
