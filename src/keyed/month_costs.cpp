/*
 * Shared handling of monthly cost reports. cost_report_parse walks one page of daily buckets
 * through the provider's CostReportShape, sums each currency with currency_sum_add, and labels the
 * result with the month of the earliest bucket via month_costs_json. month_spend_reading_build
 * later turns that cache value into one spend line per currency, but only while the cached month
 * matches the current one.
 */
#include "keyed/month_costs.h"

#include <cmath>
#include <limits>

#include "core/answer_values.h"
#include "keyed/keyed_answers.h"
#include "util/json_access.h"
#include "util/local_time.h"

namespace tally {

void currency_sum_add(CurrencySums& sums, std::string_view currency, double amount) {
  // A linear search keeps currencies in first-seen order; a repeated currency adds to its existing
  // entry, so each currency appears once.
  for (auto& [code, sum] : sums) {
    if (code == currency) {
      sum += amount;
      return;
    }
  }
  sums.emplace_back(std::string(currency), amount);
}

json month_costs_json(std::string_view month, const CurrencySums& sums) {
  json costs = json::array();
  for (const auto& [currency, sum] : sums) {
    // For example, 1.234567 becomes round(12345.67) / 10000 = 1.2346.
    const double rounded = std::round(sum * 10000) / 10000;
    json item = json::object();
    item["currency"] = currency;
    item["amount"] = std::isfinite(rounded) ? json(rounded) : json(nullptr);
    costs.push_back(std::move(item));
  }
  json out = json::object();
  out["month"] = std::string(month);
  out["costs"] = std::move(costs);
  return out;
}

Outcome cost_report_parse(const KeyedAnswer& answer, const CostReportShape& shape) {
  if (answer.status == 200 && answer.body.is_object()) {
    const json* more = at(&answer.body, "has_more");
    // A report with more pages is refused, because only this one page is read and its sums would
    // fall short.
    if (more != nullptr && more->is_boolean() && more->get<bool>()) {
      return Outcome::failure(std::string(shape.id) + ": unexpected answer, more than one page");
    }
  }
  if (auto failure = http_status_failure(answer.status, answer.body, shape.label, shape.id)) {
    return Outcome::failure(*failure);
  }
  const json* data = at(&answer.body, "data");
  if (data == nullptr || !data->is_array() || data->empty()) {
    return Outcome::failure(unexpected_answer_text(shape.id, answer.body));
  }
  std::optional<double> earliest;
  CurrencySums sums;
  for (const json& bucket : *data) {
    if (!bucket.is_object()) continue;
    auto start = shape.bucket_start_ms(bucket);
    if (!start) continue;
    // The month comes from the earliest bucket start, not the first one listed, so the order of
    // buckets does not matter.
    if (!earliest || *start < *earliest) earliest = start;
    const json* results = at(&bucket, "results");
    if (results == nullptr || !results->is_array()) continue;
    for (const json& result : *results) {
      if (auto cost = shape.result_read(result)) currency_sum_add(sums, cost->first, cost->second);
    }
  }
  if (!earliest) return Outcome::failure(unexpected_answer_text(shape.id, answer.body));
  // Buckets with no readable results still give a valid month, with a single zero USD cost.
  if (sums.empty()) sums.emplace_back("USD", 0.0);
  return Outcome::answer(month_costs_json(month_key_format(*earliest), sums));
}

SourceReading month_spend_reading_build(std::string_view id, const json& value, double now_ms) {
  SourceReading r;
  // A month that has ended shows nothing until the next read.
  if (!text_is(at(&value, "month"), month_key_format(now_ms))) return r;
  const json* costs = at(&value, "costs");
  if (costs == nullptr || !costs->is_array()) return r;
  for (std::size_t i = 0; i < costs->size(); ++i) {
    const json& cost = (*costs)[i];
    auto amount = json_number_get(at(&cost, "amount"));
    auto currency = currency_code_parse(at(&cost, "currency"));
    if (!amount || !currency) continue;
    std::string line = std::string(id) + ":month";
    // The first cost keeps the plain ":month" id and later ones add their currency, e.g.
    // openai:month then openai:month:EUR. The index is the position in costs, so if the first
    // entry is skipped, no line gets the plain id.
    if (i != 0) line += ":" + *currency;
    r.spend.push_back(Spend{std::move(line), *amount, *currency, WindowKind::mo});
  }
  return r;
}

}  // namespace tally
