/*
 * Turns DeepSeek's balance answer into a cached value and that value into a reading.
 * deepseek_balance_parse rejects failing HTTP statuses, keeps each balance item with a currency
 * code and a numeric total, and records `is_available` only as a boolean. deepseek_reading_build
 * makes one money balance per currency from the cached value and flags depleted credits when the
 * account reports itself unavailable.
 */
#include "keyed/deepseek/deepseek_balance.h"

#include "core/answer_values.h"
#include "core/reading_parts.h"
#include "keyed/keyed_answers.h"
#include "util/json_access.h"

namespace tally {

namespace {

constexpr std::string_view kDeepseekId = "deepseek";
constexpr std::string_view kDeepseekLabel = "DeepSeek";

// Missing or non-numeric values become null, so every kept item has the same four keys.
json number_or_null(const json* value) {
  auto n = json_number_get(value);
  return n ? json(*n) : json(nullptr);
}

}  // namespace

std::optional<json> deepseek_balance_item_parse(const json& item) {
  auto currency = currency_code_parse(at(&item, "currency"));
  auto total = json_number_get(at(&item, "total_balance"));
  // Currency and total are required; granted and topped-up amounts are optional.
  if (!currency || !total) return std::nullopt;
  json out = json::object();
  out["currency"] = *currency;
  out["total"] = *total;
  out["granted"] = number_or_null(at(&item, "granted_balance"));
  out["topped_up"] = number_or_null(at(&item, "topped_up_balance"));
  return out;
}

Outcome deepseek_balance_parse(const KeyedAnswer& answer, std::string_view) {
  // Failing statuses give their failure text before the body is read.
  if (auto failure = http_status_failure(answer.status, answer.body, kDeepseekLabel, kDeepseekId)) {
    return Outcome::failure(*failure);
  }
  const json* infos = at(&answer.body, "balance_infos");
  if (infos == nullptr || !infos->is_array()) {
    return Outcome::failure(unexpected_answer_text(kDeepseekId, answer.body));
  }
  json balances = json::array();
  for (const json& element : *infos) {
    if (auto item = deepseek_balance_item_parse(element)) balances.push_back(std::move(*item));
  }
  // An empty list is a valid answer with no balances; a non-empty list with no usable item is not.
  // When some items parse, the rest are dropped without an error.
  if (!infos->empty() && balances.empty()) {
    return Outcome::failure(unexpected_answer_text(kDeepseekId, answer.body));
  }
  json out = json::object();
  const json* available = at(&answer.body, "is_available");
  out["is_available"] =
      available != nullptr && available->is_boolean() ? *available : json(nullptr);
  out["balances"] = std::move(balances);
  return Outcome::answer(std::move(out));
}

SourceReading deepseek_reading_build(const json& value, double) {
  SourceReading r;
  if (const json* balances = at(&value, "balances"); balances != nullptr && balances->is_array()) {
    for (const json& item : *balances) {
      const std::string* currency = text(at(&item, "currency"));
      auto total = number(at(&item, "total"));
      if (currency == nullptr || !total) continue;
      // One balance per cached item, keyed by currency, e.g. "deepseek:USD".
      r.balances.push_back(Balance{"deepseek:" + *currency, *total, "money", *currency});
    }
  }
  const json* available = at(&value, "is_available");
  // Only an explicit false flags depletion; null or a missing field does not.
  if (available != nullptr && available->is_boolean() && !available->get<bool>()) {
    flag_add(r.detail, "credits_depleted");
  }
  return r;
}

}  // namespace tally
