/*
 * Turns the Grok billing answer into one reading: a single "g:"-prefixed window whose length comes
 * from the period's bounds or its name, the plan from `tier`, and the renewal time from the
 * period's end.
 */
#include "readers/grok/grok_reading.h"

#include <cmath>

#include "core/answer_text.h"
#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

SourceReading grok_reading_build(const json& value, double now_ms) {
  SourceReading r;
  // periodStart and periodEnd are seconds; a measured length needs both and must round to above 0
  // minutes, e.g. 0 and 604800 give 10080.
  const auto resets = seconds_to_ms(at(&value, "periodEnd"));
  std::optional<double> period_mins;
  const auto start = finite(at(&value, "periodStart"));
  const auto end = finite(at(&value, "periodEnd"));
  if (start && end) {
    const double mins = std::round((*end - *start) / 60.0);
    if (mins > 0) period_mins = mins;
  }

  WindowKind kind = WindowKind::w;
  std::optional<double> mins;
  std::string suffix;
  const json* period = at(&value, "period");
  if (text_is(period, "weekly")) {
    kind = WindowKind::w;
    mins = period_mins.value_or(10080.0);
    suffix = "w";
  } else if (text_is(period, "daily")) {
    kind = WindowKind::d;
    mins = period_mins.value_or(1440.0);
    suffix = "d";
  } else if (text_is(period, "monthly")) {
    kind = WindowKind::mo;
    mins = period_mins;
    suffix = "mo";
  } else if (period_mins) {
    kind = kind_by_minutes(*period_mins);
    mins = period_mins;
    if (*period_mins == 300) {
      suffix = "5h";
    } else if (*period_mins == 10080) {
      suffix = "w";
    } else {
      suffix = number_text_format(json(*period_mins));
    }
  } else {
    // A period the tool does not name and that cannot be measured: the tool's figure is still
    // its real one, shown as the week the tool's plans count in.
    kind = WindowKind::w;
    mins = 10080.0;
    suffix = "w";
  }

  const auto used = finite(at(&value, "usedPercent"));
  // Without usedPercent there is no window, but the plan and renewal are still filled; 30 used
  // gives 70 left.
  if (used) {
    window_push(
        r.windows, now_ms,
        {"g:" + suffix, kind, percent_left(100.0 - *used), resets, std::nullopt, mins, "g:main"});
  }
  r.plan = label_text_clean(at(&value, "tier"));
  r.renewsAt = later_than(resets, now_ms);
  return r;
}

}  // namespace tally
