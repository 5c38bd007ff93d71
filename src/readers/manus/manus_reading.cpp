/*
 * Maps a Manus answer to a reading. It builds a daily or weekly refresh window and a monthly
 * window, and a credits balance. The renewal time is the end of the current period. Both times
 * arrive as seconds, and a value of 0 means the time is unknown.
 */
#include "readers/manus/manus_reading.h"

#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

SourceReading manus_reading_build(const json& value, double now_ms) {
  SourceReading r;
  const auto refresh = finite(at(&value, "refresh_credits"));
  if (const auto max = positive(at(&value, "max_refresh_credits")); refresh && max) {
    // Any interval other than "weekly" is treated as daily.
    const bool weekly = text_is(at(&value, "refresh_interval"), "weekly");
    auto resets = seconds_to_ms(at(&value, "next_refresh_time"));
    // A zero time means the answer had no usable time, so the window gets no reset.
    if (resets == 0.0) resets.reset();
    window_push(
        r.windows, now_ms,
        {"m:refresh", weekly ? WindowKind::w : WindowKind::d, percent_left(*refresh / *max * 100.0),
         resets, std::nullopt, weekly ? 10080.0 : 1440.0, "m:main"});
  }
  const auto period_end = seconds_to_ms(at(&value, "current_period_end"));
  const auto periodic = finite(at(&value, "periodic_credits"));
  if (const auto monthly = positive(at(&value, "pro_monthly_credits")); periodic && monthly) {
    window_push(
        r.windows, now_ms,
        {"m:month", WindowKind::mo, percent_left(*periodic / *monthly * 100.0),
         period_end == 0.0 ? std::nullopt : period_end, std::nullopt, std::nullopt, "m:main"});
  }
  if (const auto total = finite(at(&value, "total_credits"))) {
    // The refresh credits are taken out of the total only when they fit in it. Example: total 500
    // and refresh 200 give 300, while refresh 600 leaves 500.
    const double amount = refresh && *refresh <= *total ? *total - *refresh : *total;
    r.balances.push_back(Balance{"m:credits", amount, "credits", std::nullopt});
  }
  // With no period end, no renewal time is set.
  if (period_end != 0.0) r.renewsAt = later_than(period_end, now_ms);
  return r;
}

}  // namespace tally
