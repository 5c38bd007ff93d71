/*
 * Checks the pure placement arithmetic that the meter and panel commands rely on: saturating
 * rounding, positions above an anchor, acceptance of saved positions, monitor lookup, clamping a
 * window into a work area, bounds on the popover height, and choosing a side of the meter. Every
 * case compares exact results for fixed inputs. The margins they trace are 8 pixels times the
 * scale around an anchor, 6 times the scale for the clamp, and a least panel height of 120.
 */
#include "shell/panel_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tally {
namespace {

using platform::Monitor;
using platform::Point;
using platform::Rect;
using platform::Size;

// Builds a monitor whose work area defaults to its full bounds, at scale 1 unless another scale is
// given.
Monitor monitor(double x, double y, double w, double h, double scale = 1.0,
                std::optional<Rect> work = std::nullopt) {
  Monitor m;
  m.bounds = {x, y, w, h};
  m.work = work.value_or(Rect{x, y, w, h});
  m.scale = scale;
  return m;
}

TEST(PanelPlace, RoundsHalvesAwayFromZeroAndSaturates) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {1.4999, 1},
      {-0.4, 0},
      {std::nan(""), 0},
      {3e9, std::numeric_limits<int32_t>::max()},
      {-3e9, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {2147483646.6, 2147483647},
  };
  // Halves round away from zero (2.5 to 3, -2.5 to -3), NaN becomes 0, and values out of range
  // saturate; 2147483646.6 rounds to the largest int32 instead of overflowing.
  for (const auto& c : cases) EXPECT_EQ(round_to_i32(c.in), c.out) << c.in;
  EXPECT_EQ(round_to_i64(-7.5), -8);
  EXPECT_EQ(round_to_i64(1e300), std::numeric_limits<int64_t>::max());
}

TEST(PanelPlace, CentresAboveTheAnchorAndKeepsInsideTheWorkArea) {
  const Rect work{0, 0, 1920, 1040};
  const Size panel{380, 400};
  struct Case {
    const char* what;
    double ax, ay, aw, scale;
    std::optional<Rect> work;
    Size panel;
    Point want;
  } cases[] = {
      {"centred, 8 px above, no work area", 1000, 1050, 32, 1.0, std::nullopt, panel, {826, 642}},
      {"gap grows with the scale", 1000, 1050, 32, 1.5, std::nullopt, panel, {826, 638}},
      {"inside the work area: unchanged", 1000, 1000, 32, 1.0, work, panel, {826, 592}},
      {"left edge: 8 px margin", 10, 1000, 32, 1.0, work, panel, {8, 592}},
      {"left edge margin at scale 2", 10, 1000, 32, 2.0, work, panel, {16, 584}},
      {"right edge: 8 px margin", 1900, 1000, 32, 1.0, work, panel, {1532, 592}},
      {"top edge: flush", 1000, 100, 32, 1.0, work, panel, {826, 0}},
      {"below the work area: 8 px above its bottom", 1000, 2000, 32, 1.0, work, panel, {826, 632}},
      {"work area on a second monitor",
       100,
       500,
       20,
       1.0,
       Rect{1920, 0, 1280, 1000},
       panel,
       {1928, 92}},
      {"too narrow for both margins: still inside",
       195,
       1000,
       0,
       1.0,
       Rect{0, 0, 390, 1000},
       panel,
       {2, 592}},
      {"narrower than the panel: its left edge",
       195,
       1000,
       0,
       1.0,
       Rect{0, 0, 300, 1000},
       panel,
       {0, 592}},
  };
  // x centres the panel on the anchor: 1000 + 32 / 2 - 380 / 2 = 826. y is the anchor less a gap
  // of 8 times the scale less the height: 1050 - 8 - 400 = 642, or 638 at 1.5. Inside a work area
  // x keeps an 8 × scale margin from the sides (1920 - 8 - 380 = 1532), while the top stays flush.
  // Below the work area y becomes 1040 - 8 - 400 = 632, and a 390-wide area gives 390 - 8 - 380 =
  // 2.
  for (const auto& c : cases) {
    const Point p = panel_above_anchor(c.ax, c.ay, c.aw, c.panel, c.scale, c.work);
    EXPECT_DOUBLE_EQ(p.x, c.want.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.want.y) << c.what;
  }
}

TEST(PanelPlace, SavedPositionMustLieOnAMonitor) {
  const std::vector<Monitor> one{monitor(0, 0, 1920, 1080)};
  const std::vector<Monitor> two{monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)};
  struct Case {
    double x, y;
    const std::vector<Monitor>* list;
    bool accepted;
  } cases[] = {
      {-30, 100, &one, true},  // the test allows 40 pixels left of the edge
      {-40, 100, &one, true},
      {-41, 100, &one, false},
      {1879, 100, &one, true},
      {1880, 100, &one, false},  // within the last 40 pixels of the width
      {100, 1059, &one, true},
      {100, 1060, &one, false},  // within the last 20 pixels of the
                                 // height
      {100, -1, &one, false},    // above the top edge
      {1900, 100, &two, true},   // the second monitor takes it
      {5000, 5000, &two, false},
  };
  // x may reach 40 pixels left of a monitor and must stay under its width less 40 (1879 in, 1880
  // out). y must be at least 0 and under the height less 20 (1059 in, 1060 out). Any monitor in
  // the list may accept the point.
  for (const auto& c : cases) {
    EXPECT_EQ(panel_position_accepted(c.x, c.y, *c.list), c.accepted) << c.x << "," << c.y;
  }
  // With no monitor list, or an empty one, every position is accepted.
  EXPECT_TRUE(panel_position_accepted(-5000, 99999, std::nullopt));
  EXPECT_TRUE(panel_position_accepted(-5000, 99999, std::vector<Monitor>{}));
}

TEST(PanelPlace, MonitorAtComparesLogicalPointsWithScaledBounds) {
  const std::vector<Monitor> list{monitor(0, 0, 1920, 1080, 1.0),
                                  monitor(1920, 0, 2560, 1440, 2.0)};
  EXPECT_EQ(monitor_at(list, 1919, 0), &list[0]);
  EXPECT_EQ(monitor_at(list, 1920, 0), &list[1]);   // left edge inclusive, right exclusive
  EXPECT_EQ(monitor_at(list, 100, 1080), nullptr);  // bottom edge exclusive
  // Without the logical flag the raw bounds are compared, so 2300 falls on the second monitor.
  EXPECT_EQ(monitor_at(list, 2300, 100, false), &list[1]);
  // Logically the second monitor spans 960..2240.
  EXPECT_EQ(monitor_at(list, 2300, 100, true), nullptr);
  EXPECT_EQ(monitor_at(list, 2000, 100, true), &list[1]);
}

// Uses the same point for the outer and inner corners, so the fit has no frame offset; the work
// area is 1920x1040.
MonitorFit fit_at(double x, double y, double scale = 1.0) {
  MonitorFit f = monitor_fit_make(monitor(0, 0, 1920, 1080, scale, Rect{0, 0, 1920, 1040}),
                                  Point{x, y}, Point{x, y});
  return f;
}

// The work area's right and bottom edges are kept 6 × scale away, while its left and top are
// flush; a shift of half a pixel or less counts as no move.
TEST(PanelPlace, RectClampPullsBackWithAMarginOnlyRightAndBottom) {
  struct Case {
    const char* what;
    MonitorFit fit;
    double w, h;
    std::optional<Point> want;
  } cases[] = {
      {"inside: no move", fit_at(100, 100), 380, 400, std::nullopt},
      {"off the right edge: 6 px from it", fit_at(1700, 100), 380, 400, Point{1534, 100}},
      {"the margin follows the scale", fit_at(1700, 100, 2.0), 380, 400, Point{1528, 100}},
      {"off the left edge: flush", fit_at(-50, 100), 380, 400, Point{0, 100}},
      {"off the top edge: flush", fit_at(100, -20), 380, 400, Point{100, 0}},
      {"off the bottom: 6 px above it", fit_at(100, 700), 380, 400, Point{100, 634}},
      {"within half a pixel: no move", fit_at(1534.4, 634.4), 380, 400, std::nullopt},
      {"just over half a pixel", fit_at(1534.6, 100), 380, 400, Point{1534, 100}},
      {"wider than the work area: the left bound wins", fit_at(300, 100), 2000, 400, Point{0, 100}},
  };
  // 1700 + 380 = 2080 overshoots 1920, so x = 1920 - 6 - 380 = 1534, or 1920 - 12 - 380 = 1528 at
  // scale 2. The bottom gives 1040 - 6 - 400 = 634. 1534.4 is 0.4 from 1534 and is left alone;
  // 1534.6 is moved.
  for (const auto& c : cases) {
    const auto got = window_rect_clamp(c.fit, c.w, c.h);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) {
      EXPECT_DOUBLE_EQ(got->x, c.want->x) << c.what;
      EXPECT_DOUBLE_EQ(got->y, c.want->y) << c.what;
    }
  }
}

TEST(PanelPlace, RectClampWorksOnTheInnerCornerAndMovesTheOuterOne) {
  // A frame: the outer corner lies 30 px above the inner one.
  const Monitor m = monitor(0, 0, 1920, 1080, 1.0, Rect{0, 0, 1920, 1040});
  // Outer 1700,70 and inner 1700,100 give dy = -30. The clamp tests the inner corner, which
  // overshoots only on x, and returns the outer y of 70 unchanged.
  const MonitorFit fit = monitor_fit_make(m, Point{1700, 70}, Point{1700, 100});
  EXPECT_TRUE(fit.position_known);
  EXPECT_DOUBLE_EQ(fit.dy, -30);
  const auto p = window_rect_clamp(fit, 380, 400);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->x, 1534);
  EXPECT_DOUBLE_EQ(p->y, 70);

  // Without an inner point the outer one stands in and dy is 0; with neither point the position is
  // unknown, and clamping returns nothing whatever the size.
  const MonitorFit outer_only = monitor_fit_make(m, Point{1700, 70}, std::nullopt);
  EXPECT_DOUBLE_EQ(outer_only.y, 70);
  EXPECT_DOUBLE_EQ(outer_only.dy, 0);
  const MonitorFit unknown = monitor_fit_make(m, std::nullopt, std::nullopt);
  EXPECT_FALSE(unknown.position_known);
  EXPECT_FALSE(window_rect_clamp(unknown, 5000, 5000));
}

// A 100-high work area gives a cap below 120, and the least height of 120 wins.
TEST(PanelPlace, PopoverHeightStaysBetween120AndTheWorkArea) {
  MonitorFit hidpi;
  hidpi.work_height = 1040;
  hidpi.scale = 1.25;
  MonitorFit tiny;
  tiny.work_height = 100;
  EXPECT_DOUBLE_EQ(popover_height_fit(50, hidpi), 120);
  EXPECT_DOUBLE_EQ(popover_height_fit(5000, hidpi), 820);  // 1040 / 1.25 - 12
  EXPECT_DOUBLE_EQ(popover_height_fit(400.5, hidpi), 400.5);
  EXPECT_DOUBLE_EQ(popover_height_fit(5000, std::nullopt), 900);
  EXPECT_DOUBLE_EQ(popover_height_fit(50, std::nullopt), 120);
  EXPECT_DOUBLE_EQ(popover_height_fit(5000, tiny), 120);
}

TEST(PanelPlace, NextToTheMeter) {
  const WorkArea screen{0, 0, 1920, 1040};
  struct Case {
    const char* what;
    PanelAnchor meter;
    int32_t ph;
    std::optional<WorkArea> work;
    PanelPlacement want;
  } cases[] = {
      {"no work area, top 200: below", {100, 200, 36, {}}, 400, std::nullopt, {100, 244, 400}},
      {"no work area, room above", {100, 600, 36, {}}, 400, std::nullopt, {100, 192, 400}},
      {"no work area, exactly 41 above", {100, 449, 36, {}}, 400, std::nullopt, {100, 41, 400}},
      {"fits above", {100, 700, 36, {}}, 400, screen, {100, 292, 400}},
      {"fits below", {100, 100, 36, {}}, 400, screen, {100, 144, 400}},
      {"300 above, 200 below: above, shortened",
       {100, 300, 36, {}},
       400,
       WorkArea{0, 0, 1920, 536},
       {100, 8, 284}},
      {"more room below: below, shortened",
       {100, 200, 36, {}},
       400,
       WorkArea{0, 0, 1920, 536},
       {100, 244, 284}},
      {"under 120 of room: 120 high, over the meter",
       {100, 100, 36, {}},
       400,
       WorkArea{0, 0, 1920, 250},
       {100, 130, 120}},
      {"a short panel keeps its height",
       {100, 100, 36, {}},
       100,
       WorkArea{0, 0, 1920, 200},
       {100, 0, 100}},
      {"right edge: moved left to meet it", {1820, 700, 36, {}}, 400, screen, {1540, 292, 400}},
      {"left of the work area: its edge", {-50, 700, 36, {}}, 400, screen, {0, 292, 400}},
      {"sums beyond 32 bits saturate",
       {0, 0, std::numeric_limits<int32_t>::max(), {}},
       400,
       std::nullopt,
       {0, std::numeric_limits<int32_t>::max(), 400}},
  };
  // Below the meter the panel's top is y + 36 + 8 (200 + 36 + 8 = 244); above, it is y - 8 -
  // height (600 - 8 - 400 = 192, and 449 - 8 - 400 = 41). With too little room on both sides the
  // larger side wins and the panel is cut to leave 8 at each end: 300 - 8 - 8 = 284. Under 120 of
  // room the panel is 120 high with its bottom on the work area's (250 - 120 = 130). Sideways it
  // is pushed flush with no margin: 1920 - 380 = 1540.
  for (const auto& c : cases) {
    EXPECT_EQ(panel_place(c.meter, 380, c.ph, c.work), c.want) << c.what;
  }
}

}  // namespace
}  // namespace tally
