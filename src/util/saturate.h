// Arithmetic that clamps at the ends of its type instead of overflowing, and
// float-to-integer conversions that never hit undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tally {

inline int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

inline int64_t sat_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

inline int64_t sat_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? INT64_MIN : INT64_MAX;
  return r;
}

inline uint64_t sat_add(uint64_t a, uint64_t b) {
  uint64_t r;
  if (__builtin_add_overflow(a, b, &r)) return UINT64_MAX;
  return r;
}

// Truncates toward zero and clamps into the range of Int; NaN becomes 0.
template <typename Int>
Int f64_to_int_sat(double v) {
  static_assert(std::is_integral_v<Int>);
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // The largest power of two above max; every double below it converts exactly.
  constexpr double hi_excl = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi_excl) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

}  // namespace tally
