/*
 * Maps a Kiro answer to a reading. It builds one monthly credits window with the percent left, a
 * bonus balance and an overage amount, and sets the renewal time from the reset. The percent comes
 * from used and limit when both are usable, and otherwise from the bar gauge.
 */
#include "readers/kiro/kiro_reading.h"

#include <cmath>

#include "core/answer_text.h"
#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

SourceReading kiro_reading_build(const json& value, double now_ms) {
  SourceReading r;
  r.plan = label_text_clean(at(&value, "plan"));
  std::optional<double> percent;
  const auto used = finite(at(&value, "used"));
  const auto limit = positive(at(&value, "limit"));
  if (used && limit) {
    // Example: used 30 of limit 50 gives (50 - 30) / 50 * 100 = 40 percent left; a limit must be
    // positive, so there is no division by zero.
    percent = (*limit - *used) / *limit * 100.0;
  } else if (const auto gauge = finite(at(&value, "gauge_pct"))) {
    // The gauge shows the percent used, so a gauge of 75 means 25 left.
    percent = 100.0 - *gauge;
  }
  const auto resets = finite(at(&value, "resets_at"));
  if (percent) {
    const uint32_t left = percent_left(*percent);
    window_push(
        r.windows, now_ms,
        {"kiro:credits", WindowKind::mo, left, resets, std::nullopt, std::nullopt, "kiro:main"});
    // Out of credits even when the window itself has passed.
    if (left == 0) flag_add(r.detail, "credits_depleted");
  }
  const auto bonus_used = finite(at(&value, "bonus_used"));
  const auto bonus_limit = finite(at(&value, "bonus_limit"));
  if (bonus_used && bonus_limit) {
    // Rounded to four decimals; an overspent bonus, such as limit 10 and used 12.5, shows 0
    // instead of -2.5.
    const double amount = std::round((*bonus_limit - *bonus_used) * 10000.0) / 10000.0;
    r.balances.push_back(Balance{"kiro:bonus", amount > 0 ? amount : 0.0, "credits", std::nullopt});
  }
  if (const auto overage = finite(at(&value, "overage_used"))) {
    r.used.push_back(UsedAmount{"kiro:overage", *overage, "credits", WindowKind::mo});
  }
  r.renewsAt = later_than(resets, now_ms);
  return r;
}

}  // namespace tally
