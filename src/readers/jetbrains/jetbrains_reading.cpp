/*
 * Maps the JetBrains answer to one monthly window, computed from left over limit, plus a top-up
 * balance and the renewal time.
 */
#include "readers/jetbrains/jetbrains_reading.h"

#include <cmath>

#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

SourceReading jetbrains_reading_build(const json& value, double now_ms) {
  SourceReading r;
  const auto resets = finite(at(&value, "resets_at"));
  const auto left = finite(at(&value, "left"));
  if (const auto limit = positive(at(&value, "limit")); left && limit) {
    // Example: 14.5 left of a limit of 25 gives 58 percent left.
    const uint32_t pct = percent_left(*left / *limit * 100.0);
    const std::size_t before = r.windows.size();
    window_push(r.windows, now_ms,
                {"jetbrains:monthly", WindowKind::mo, pct, resets, std::nullopt,
                 finite(at(&value, "mins")), "jetbrains:main"});
    // The flag is added only when window_push actually added the window, as the size check shows
    // it may not.
    if (pct == 0 && r.windows.size() > before) flag_add(r.detail, "credits_depleted");
  }
  // A top-up of zero or less adds no balance; a positive one is rounded to two decimals, e.g.
  // 12.345678 becomes 12.35.
  if (const auto topup = positive(at(&value, "topup_left"))) {
    r.balances.push_back(
        Balance{"jetbrains:topup", std::round(*topup * 100.0) / 100.0, "credits", std::nullopt});
  }
  r.renewsAt = later_than(resets, now_ms);
  return r;
}

}  // namespace tally
