#include "keyed/anthropic/anthropic_costs.h"

#include "core/answer_values.h"
#include "keyed/keyed_answers.h"
#include "keyed/month_costs.h"
#include "util/json_access.h"
#include "util/local_time.h"

namespace tally {

namespace {

// A bucket starts at `starting_at`, a date-time text.
std::optional<double> bucket_start(const json& bucket) {
  const std::string* starting = text(at(&bucket, "starting_at"));
  if (starting == nullptr) return std::nullopt;
  return datetime_text_parse(*starting);
}

// A result holds {amount, currency}, the amount in cents.
std::optional<std::pair<std::string, double>> result_read(const json& result) {
  auto cents = json_number_get(at(&result, "amount"));
  auto currency = currency_code_parse(at(&result, "currency"));
  if (!cents || !currency) return std::nullopt;
  return std::pair{*currency, *cents / 100};
}

constexpr CostReportShape kShape{"anthropic", "Anthropic", bucket_start, result_read};

}  // namespace

std::string anthropic_cost_query(double now_ms) {
  // The month start is 00:00 UTC on the first of the month; the placeholder stays empty for
  // a time outside the calendar.
  const std::string month = month_key_format(now_ms);
  const std::string start = month.empty() ? std::string() : month + "-01T00:00:00Z";
  return "?starting_at=" + start + "&bucket_width=1d&limit=31";
}

Outcome anthropic_cost_parse(const KeyedAnswer& answer, std::string_view) {
  return cost_report_parse(answer, kShape);
}

SourceReading anthropic_reading_build(const json& value, double now_ms) {
  return month_spend_reading_build("anthropic", value, now_ms);
}

}  // namespace tally
