/*
 * Adapts the shared monthly cost report to this provider. The query asks for daily buckets
 * starting at the month's start, and kOpenAiShape tells cost_report_parse where bucket start times
 * and result amounts are found.
 */
#include "keyed/openai/openai_costs.h"

#include "core/answer_values.h"
#include "keyed/keyed_answers.h"
#include "keyed/month_costs.h"
#include "util/json_access.h"
#include "util/local_time.h"

namespace tally {

namespace {

// A bucket starts at `start_time`, in Unix seconds.
std::optional<double> openai_bucket_start(const json& bucket) {
  auto secs = finite(at(&bucket, "start_time"));
  if (!secs) return std::nullopt;
  // Seconds become milliseconds, the unit cost_report_parse compares and formats into a month.
  return *secs * 1000;
}

// A result holds {amount: {value, currency}}.
std::optional<std::pair<std::string, double>> openai_result_read(const json& result) {
  auto amount = json_number_get(at(result, {"amount", "value"}));
  auto currency = currency_code_parse(at(result, {"amount", "currency"}));
  if (!amount || !currency) return std::nullopt;
  return std::pair{*currency, *amount};
}

constexpr CostReportShape kOpenAiShape{"openai", "OpenAI", openai_bucket_start, openai_result_read};

}  // namespace

std::string openai_cost_query(double now_ms) {
  // Thirty-one one-day buckets cover the longest month in a single page. This matters because
  // cost_report_parse refuses any report that has more pages.
  return "?start_time=" + std::to_string(month_start_secs(now_ms)) + "&bucket_width=1d&limit=31";
}

Outcome openai_cost_parse(const KeyedAnswer& answer, std::string_view) {
  return cost_report_parse(answer, kOpenAiShape);
}

SourceReading openai_reading_build(const json& value, double now_ms) {
  return month_spend_reading_build("openai", value, now_ms);
}

}  // namespace tally
