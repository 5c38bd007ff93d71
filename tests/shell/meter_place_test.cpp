/*
 * Tests the placement math for the meter strip: its default spot on a monitor, the clamped size
 * and shift the page asks for, the check that keeps a strip on some display and reports a
 * too-narrow one, and the short block on reopening just after a hide. Each case is a table row run
 * through one call, so expected values can be traced by hand.
 */
#include "shell/meter_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/panel_place.h"

namespace tally {
namespace {

using platform::Monitor;
using platform::Rect;

// Builds a Monitor from the given fields only, leaving the rest at their defaults.
Monitor monitor_of(Rect bounds, Rect work, double scale = 1.0, bool primary = false) {
  Monitor m;
  m.bounds = bounds;
  m.work = work;
  m.scale = scale;
  m.primary = primary;
  return m;
}

// In each row x is the bounds' left edge plus half its width minus 110 times the scale, and y is
// the bounds' bottom minus 120 times the scale, so the work area does not move it. For the first
// row that gives 960 - 137.5 = 822.5 and 1080 - 150 = 930, and 822.5 rounds up to 823.
TEST(MeterPlace, DefaultPlaceIsCentred120LogicalPixelsAboveTheBottom) {
  const struct {
    Monitor m;
    double x, y;
    int32_t rx, ry;
  } cases[] = {
      {monitor_of({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.25), 822.5, 930, 823, 930},
      {monitor_of({0, 0, 1280, 800}, {0, 0, 1280, 800}), 530, 680, 530, 680},
      // A primary display right of another one keeps the meter on itself.
      {monitor_of({1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 2), 2980, 1200, 2980, 1200},
  };
  for (const auto& c : cases) {
    const auto p = strip_default_position(c.m);
    EXPECT_DOUBLE_EQ(p.x, c.x);
    EXPECT_DOUBLE_EQ(p.y, c.y);
    EXPECT_EQ(round_to_i32(p.x), c.rx);
    EXPECT_EQ(round_to_i32(p.y), c.ry);
  }
}

TEST(MeterPlace, SizeAndShiftOfTheMeterPage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The rows expect width clamped to 1..32767 and height to 36..32767, with a missing or NaN value
  // taking the lower bound: 0.25 gives 1, 20 gives 36, and 1e12 or infinity give 32767.
  const struct {
    double width;
    std::optional<double> height;
    double w, h;
  } sizes[] = {
      {220, std::nullopt, 220, 36},
      {220, 20, 220, 36},
      {240.5, 36.5, 240.5, 36.5},
      {300, 90, 300, 90},
      {1e12, 1e12, 32767, 32767},
      {-5, -1, 1, 36},
      {nan, nan, 1, 36},
      {inf, inf, 32767, 32767},
      {0.25, 37, 1, 37},
  };
  for (const auto& c : sizes) {
    const auto s = strip_size_fit(c.width, c.height);
    EXPECT_DOUBLE_EQ(s.width, c.w) << c.width;
    EXPECT_DOUBLE_EQ(s.height, c.h) << c.width;
  }

  // A shift is refused when missing, not finite, under 1 in size, or 4000 or more in size.
  // Otherwise it is multiplied by the scale and rounded half away from zero: 64 at 1.25 gives 80,
  // -2.5 gives -3, and an overflowing product saturates at the int32 maximum.
  const struct {
    std::optional<double> shift;
    double scale;
    std::optional<int32_t> px;
  } shifts[] = {
      {std::nullopt, 1, std::nullopt},
      {0.5, 1, std::nullopt},
      {5000, 1, std::nullopt},
      {4000, 1, std::nullopt},
      {-4000, 1, std::nullopt},
      {nan, 1, std::nullopt},
      {inf, 1, std::nullopt},
      {1, 1, 1},
      {-64, 1.5, -96},
      {64, 1.25, 80},
      {3999.5, 1, 4000},
      {-2.5, 1, -3},
      {3000, 1e9, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : shifts) {
    EXPECT_EQ(strip_shift_px(c.shift, c.scale), c.px) << c.shift.value_or(-1) << " @" << c.scale;
  }
}

TEST(MeterPlace, RoomCheckTellsANarrowDisplayAndBringsTheMeterBack) {
  const Monitor left = monitor_of({0, 0, 1280, 800}, {0, 0, 1280, 760});
  const Monitor right = monitor_of({1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}, 2);
  const std::vector<Monitor> both{left, right};
  const std::optional<double> none;
  // Rects are x, y, width and height. Room is the current display's logical width, given only when
  // the strip is wider: 1920 pixels at scale 2 give 960, and the move keeps the right edge flush,
  // 1280 + 1920 - 2000 = 1200. A strip below the work area is raised to its bottom, 760 - 36 =
  // 724. One off every display, with no current monitor, goes to the bottom-right of the first
  // listed one.
  const struct {
    const char* what;
    PixelPoint at;
    int64_t w, h;
    std::vector<Monitor> list;
    std::optional<Monitor> current;
    std::optional<double> room;
    std::optional<PixelPoint> move;
  } cases[] = {
      {"inside: nothing", {100, 600}, 220, 36, both, left, none, std::nullopt},
      {"1300 wide on 1280: room and flush right",
       {0, 600},
       1300,
       36,
       {left},
       left,
       1280,
       PixelPoint{-20, 600}},
      {"bottom-right below every work area: moved up",
       {100, 740},
       220,
       36,
       both,
       left,
       none,
       PixelPoint{100, 724}},
      {"across two displays: still on the screen",
       {1200, 100},
       220,
       36,
       both,
       left,
       none,
       std::nullopt},
      {"off every display, no current: first listed",
       {5000, 5000},
       220,
       36,
       both,
       std::nullopt,
       none,
       PixelPoint{1060, 724}},
      {"room in logical pixels of a scaled display",
       {1280, 100},
       2000,
       72,
       both,
       right,
       960,
       PixelPoint{1200, 100}},
      {"no list, a current monitor: clamped without the point test",
       {-10, 100},
       220,
       36,
       {},
       left,
       none,
       PixelPoint{0, 100}},
      {"no list, no current: nothing", {-10, 100}, 220, 36, {}, std::nullopt, none, std::nullopt},
      {"sums beyond 32 bits",
       {std::numeric_limits<int32_t>::max(), 0},
       220,
       36,
       both,
       left,
       none,
       PixelPoint{1060, 0}},
  };
  // The 32-bit row passes only if x plus width is summed without int32 overflow; the strip then
  // lands at 1280 - 220 = 1060.
  for (const auto& c : cases) {
    const StripRoom got = strip_room_check(c.at, c.w, c.h, c.list, c.current);
    EXPECT_EQ(got.room, c.room) << c.what;
    EXPECT_EQ(got.move_to, c.move) << c.what;
  }

  // A zero scale makes the logical width non-finite, which the page receives as null.
  Monitor broken = left;
  broken.scale = 0;
  const auto got = strip_room_check({0, 0}, 1300, 36, {broken}, broken);
  ASSERT_TRUE(got.room.has_value());
  EXPECT_FALSE(std::isfinite(*got.room)) << "told to the page as null";
}

TEST(MeterPlace, ReopenIsBlockedOnlyJustAfterAHide) {
  // Reopening is blocked while now minus the last hide lies in 0..399. So 1399 blocks, while 1400
  // and a hide still in the future do not, and extreme pairs whose difference overflows are never
  // blocked.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const struct {
    int64_t now, last_hide;
    bool blocked;
  } cases[] = {
      {1000, 1000, true},  {1399, 1000, true},  {1400, 1000, false},
      {999, 1000, false},  {5000, 0, false},    {0, 0, true},
      {kMin, kMax, false}, {kMax, kMin, false}, {kMax, kMax - 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panel_reopen_blocked(c.now, c.last_hide), c.blocked) << c.now << " " << c.last_hide;
  }
}

}  // namespace
}  // namespace tally
