/*
 * Serves wall and monotonic time through one shared clock that a guard can swap under a mutex and
 * put back.
 */
#include "util/clock.h"

#include <ctime>
#include <mutex>

namespace tally {

// Milliseconds from whole seconds and nanoseconds, truncated: 2 s and 1,500,000 ns give 2001 ms.
int64_t epoch_ticks_to_ms(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0 || nanoseconds < 0) return 0;
  // Holding back one second keeps the sum under INT64_MAX; larger seconds give INT64_MAX.
  if (seconds > INT64_MAX / 1000 - 1) return INT64_MAX;
  return seconds * 1000 + nanoseconds / 1000000;
}

int64_t SystemClock::wall_ms() const {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
  return epoch_ticks_to_ms(ts.tv_sec, ts.tv_nsec);
}

std::chrono::steady_clock::time_point SystemClock::mono() const {
  return std::chrono::steady_clock::now();
}

namespace {
std::mutex g_clock_mutex;
std::shared_ptr<const Clock>& current_clock() {
  static std::shared_ptr<const Clock> c = std::make_shared<SystemClock>();
  return c;
}
}  // namespace

std::shared_ptr<const Clock> clock() {
  std::lock_guard lock(g_clock_mutex);
  return current_clock();
}

ScopedClock::ScopedClock(std::shared_ptr<const Clock> c) {
  std::lock_guard lock(g_clock_mutex);
  previous_ = current_clock();
  current_clock() = std::move(c);
}

// Restores the clock that was current when the guard was made.
ScopedClock::~ScopedClock() {
  std::lock_guard lock(g_clock_mutex);
  current_clock() = std::move(previous_);
}

}  // namespace tally
