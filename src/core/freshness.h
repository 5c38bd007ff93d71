// When a source is due for a new read: staleness, back-off after failures, Claude Code's
// usage-dependent interval and the scheduled sources' rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/slots.h"
#include "util/json.h"

namespace tally {

// Back-off after consecutive failures (Claude Code and extra Claude Code accounts).
int64_t backoff_ms(uint32_t fails);

// Stale (age above the interval, or a stamp over a minute ahead) and the back-off waited.
bool read_due_check(int64_t age, std::optional<std::chrono::nanoseconds> since, uint32_t fails,
                    int64_t interval);

// The smallest percent left in a Claude-style usage answer.
std::optional<double> usage_left_min(const json& answer);

// 180000 ms below 5 % left, 300000 ms below 20 %, else 900000 ms.
int64_t usage_interval_ms(const std::optional<json>& answer);

struct SourceEntry;

// The usual back-off of a scheduled source after its 1st and 2nd failure, in ms.
inline constexpr uint64_t kRetryStandard[] = {120000, 300000};

// The due test of a scheduled source by its entry's interval, back-off and `value_over`, run
// with its slot locked: consumes `force`, stamps `last_attempt` with `mono_now` when due.
bool slot_due(const SourceEntry& entry, SourceSlot& slot, int64_t now, MonoTime mono_now);

}  // namespace tally
