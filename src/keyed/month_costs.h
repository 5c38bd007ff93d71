// Monthly cost reports read in daily buckets: per-currency sums, the cache value they make
// and the spend reading of the current month. The providers differ only in where a bucket's
// time and a result's amount stand, which they hand in as a `CostReportShape`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cards.h"
#include "keyed/keyed_table.h"

namespace tally {

// Sums per currency, in the order the currencies first appeared.
using CurrencySums = std::vector<std::pair<std::string, double>>;

// Adds an amount to its currency's sum; a new currency goes to the end.
void currency_sum_add(CurrencySums& sums, std::string_view currency, double amount);

// {month, costs: [{currency, amount}]} with each amount rounded to four decimal places
// (halves away from zero), null when it is not finite.
json month_costs_json(std::string_view month, const CurrencySums& sums);

struct CostReportShape {
  std::string_view id;
  std::string_view label;
  // The start of a bucket in milliseconds; nothing for an element that is no bucket.
  std::optional<double> (*bucket_start_ms)(const json& bucket);
  // The amount and currency of one result of a bucket; nothing to skip it.
  std::optional<std::pair<std::string, double>> (*result_read)(const json& result);
};

// The cache value of one page of a cost report (buckets in `data`, results in each bucket's
// `results`), or the failure text. A report with more pages is refused.
Outcome cost_report_parse(const KeyedAnswer& answer, const CostReportShape& shape);

// The month's spend, one line per currency ("{id}:month" first, then
// "{id}:month:{currency}"), shown only while the cached month is the current one.
SourceReading month_spend_reading_build(std::string_view id, const json& value, double now_ms);

}  // namespace tally
