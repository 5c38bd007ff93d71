// What the panel and dock tests share.
#pragma once

#include <mutex>

#include "core/slots.h"
#include "util/clock.h"
#include "util/json.h"

namespace tally::test {

// Readings that showing the panel finds fresh, so that it asks for no refresh pass.
inline void readings_fresh(const FakeClock& clock) {
  {
    std::lock_guard lock(claude_state().cache_mutex);
    claude_state().cache = ClaudeCache{clock.wall_ms(), json::object()};
  }
  source_slot_lock(kGrok).slot.last_attempt = clock.mono();
}

}  // namespace tally::test
