// The `autostart_state` command: what the Auto-Starter view draws. Predicts the next start and
// reminder with the scheduler's rules, from the same settings and state, changing nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "start/autostart_config.h"
#include "start/autostart_files.h"
#include "start/autostart_schedule.h"
#include "util/json.h"

namespace tally {

// {"last","next","nextRemind","now","offers","perDay"}; instants beyond what a page's number
// holds exactly (2^53 ms) are null.
json autostart_state();

// The predictions alone: the moments the scheduler's own checks give (now when due); nothing
// when the Auto-Starter is off or has nothing to start.
std::optional<int64_t> autostart_next_predict(const AutoStartConfig& config,
                                              const AutoStartState& state, const LocalNow& now);
std::optional<int64_t> autostart_remind_predict(const AutoStartConfig& config,
                                                const AutoStartState& state, const LocalNow& now);

}  // namespace tally
