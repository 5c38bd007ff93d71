// Reading Kiro's usage screen: the text `kiro-cli chat --no-interactive /usage` prints, with
// its terminal escapes, turned into the Kiro answer. Pure: the run itself is kiro_read.
//
// The answer is a JSON object whose members are always present (null when not found):
//   plan          the plan name
//   used, limit   credits used in the period and the period's limit (both or neither)
//   gauge_pct     the percent on the tool's usage bar
//   resets_at     the next reset, ms since the epoch
//   bonus_used, bonus_limit   bonus credits used and granted (both or neither)
//   bonus_days    days until the bonus credits expire
//   overage_used  overage credits used, only when overages are enabled
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "util/outcome.h"

namespace tally {

// 00:00 UTC (ms since the epoch) of the first date (year, month, day) for a year of `years`,
// in order, that exists and lies after `now_ms`; nothing when none does.
std::optional<int64_t> date_list_any_after(uint32_t month, uint32_t day,
                                           const std::vector<int64_t>& years, int64_t now_ms);

// Whether the tool turned down the `--v2` flag: one of its streams names both the flag and
// an "unexpected argument".
bool kiro_v2_rejected(std::string_view stdout_text, std::string_view stderr_text);

// The answer from what the tool printed on its two streams, read at `now_ms` (a month/day
// reset is the next such date after it). Errors: "kiro: not logged in", "kiro: plan managed
// by admin", "kiro: usage not available", "kiro: unexpected answer, fields none".
Outcome kiro_usage_parse(std::string_view stdout_text, std::string_view stderr_text,
                         int64_t now_ms);

}  // namespace tally
