// Wall and monotonic clocks behind one seam, so tests can set the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace tally {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch; 0 for a time before 1970.
  virtual int64_t wall_ms() const = 0;
  virtual std::chrono::steady_clock::time_point mono() const = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t wall_ms() const override;
  std::chrono::steady_clock::time_point mono() const override;
};

// A clock that only moves when a test moves it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t wall_ms = 0) : wall_(wall_ms) {}
  int64_t wall_ms() const override { return wall_; }
  std::chrono::steady_clock::time_point mono() const override { return mono_; }
  void set_wall_ms(int64_t ms) { wall_ = ms; }
  void advance(std::chrono::milliseconds d) {
    wall_ += d.count();
    mono_ += d;
  }

 private:
  int64_t wall_;
  std::chrono::steady_clock::time_point mono_{};
};

std::shared_ptr<const Clock> clock();

// Replaces the clock until the guard goes out of scope (tests only).
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<const Clock> c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<const Clock> previous_;
};

// Converts a count of 100-nanosecond ticks since the Unix epoch (may be negative) to
// milliseconds, truncated; a time before 1970 gives 0.
int64_t epoch_ticks_to_ms(int64_t seconds, int64_t nanoseconds);

}  // namespace tally
