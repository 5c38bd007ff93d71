/*
 * Maps the cached Copilot answer to monthly used amounts and the instant they renew, but only
 * while the answer's month is the current one.
 */
#include "keyed/copilot/copilot_reading.h"

#include "core/answer_values.h"
#include "core/reading_parts.h"
#include "util/json_access.h"
#include "util/local_time.h"

namespace tally {

namespace {

constexpr double kDayMs = 86400000.0;

}  // namespace

SourceReading copilot_reading_build(const json& value, double now_ms) {
  SourceReading r;
  // A month's report is shown only during that month.
  if (!text_is(at(&value, "month"), month_key_format(now_ms))) return r;
  const auto ai_credits = json_number_get(at(value, {"ai_credits", "used"}));
  if (ai_credits) {
    r.used.push_back(UsedAmount{"copilot:ai-credits", *ai_credits, "ai_credits", WindowKind::mo});
  }
  const auto premium = json_number_get(at(value, {"premium_requests", "used"}));
  // Premium requests are shown when there is no AI-credit count, or beside it only when above
  // zero.
  if (premium && (!ai_credits || *premium > 0)) {
    r.used.push_back(
        UsedAmount{"copilot:premium-requests", *premium, "premium_requests", WindowKind::mo});
  }
  if (!r.used.empty()) {
    // Adding 32 days to a month's start always lands in the next month, since no month has more
    // than 31 days; month_start_secs of that instant gives the next month's first day.
    const double month_start_ms = static_cast<double>(month_start_secs(now_ms)) * 1000.0;
    const double next_month_ms =
        static_cast<double>(month_start_secs(month_start_ms + 32 * kDayMs)) * 1000.0;
    r.renewsAt = later_than(next_month_ms, now_ms);
  }
  return r;
}

}  // namespace tally
