/*
 * Tests conversions and arithmetic that clamp to the target type's range instead of overflowing,
 * along with the conversion of epoch seconds and nanoseconds to milliseconds.
 */
#include "util/saturate.h"

#include <gtest/gtest.h>

#include <limits>

#include "util/clock.h"

namespace tally {
namespace {

TEST(Saturate, FloatToIntegerNeverOverflows) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(f64_to_int_sat<int64_t>(std::nan("")), 0);
  EXPECT_EQ(f64_to_int_sat<int64_t>(inf), INT64_MAX);
  EXPECT_EQ(f64_to_int_sat<int64_t>(-inf), INT64_MIN);
  EXPECT_EQ(f64_to_int_sat<int64_t>(9.3e18), INT64_MAX);
  // This is the largest double below 2^63, so it fits and converts exactly.
  EXPECT_EQ(f64_to_int_sat<int64_t>(9223372036854774784.0), 9223372036854774784);
  // Conversion truncates toward zero, so -2.9 becomes -2.
  EXPECT_EQ(f64_to_int_sat<int64_t>(-2.9), -2);
  EXPECT_EQ(f64_to_int_sat<uint32_t>(-1.0), 0u);
  EXPECT_EQ(f64_to_int_sat<uint32_t>(5e9), UINT32_MAX);
  EXPECT_EQ(f64_to_int_sat<uint8_t>(255.9), 255);
}

TEST(Saturate, IntegerArithmeticClamps) {
  EXPECT_EQ(sat_add(INT64_MAX, int64_t{1}), INT64_MAX);
  EXPECT_EQ(sat_add(INT64_MIN, int64_t{-1}), INT64_MIN);
  EXPECT_EQ(sat_sub(INT64_MIN, int64_t{1}), INT64_MIN);
  // The exact result would be 2^63, one past INT64_MAX, so it clamps.
  EXPECT_EQ(sat_sub(int64_t{0}, INT64_MIN), INT64_MAX);
  EXPECT_EQ(sat_mul(INT64_MAX / 2, int64_t{3}), INT64_MAX);
  EXPECT_EQ(sat_mul(INT64_MIN, int64_t{-1}), INT64_MAX);
  EXPECT_EQ(sat_mul(int64_t{-4}, int64_t{5}), -20);
  EXPECT_EQ(sat_add(UINT64_MAX, uint64_t{1}), UINT64_MAX);
}

TEST(Clock, TimeBeforeTheEpochIsZero) {
  // Nanoseconds below a whole millisecond are dropped, so 1 s plus 999999 ns gives 1000 ms.
  EXPECT_EQ(epoch_ticks_to_ms(-1, 999999999), 0);
  EXPECT_EQ(epoch_ticks_to_ms(1, 999999), 1000);
  EXPECT_EQ(epoch_ticks_to_ms(1700000000, 123456789), 1700000000123);
}

}  // namespace
}  // namespace tally
