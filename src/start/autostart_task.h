// The Auto-Starter: one task that every 20 seconds checks whether the daily start, a repeat
// start or an Antigravity reminder is due, claims its slot and runs it.
#pragma once

#include <chrono>

namespace tally {

class StopSignal;

inline constexpr std::chrono::seconds kAutostartTickPeriod{20};

// One tick: nothing in demo mode or while another tick works; otherwise the checks, a run
// when one is due (it waits for the run), and the reminder.
void autostart_tick();

// Ticks until a stop is requested; each tick `period` after the previous one ended.
void autostart_task(StopSignal& stop, std::chrono::milliseconds period = kAutostartTickPeriod);

// The period start-up runs the task with: 20 seconds; the test-hooks build shortens it.
std::chrono::milliseconds autostart_tick_period();
void autostart_tick_period_set(std::chrono::milliseconds period);

}  // namespace tally
