/*
 * Placement arithmetic for the meter, in physical pixels unless a scale converts them. It gives a
 * default corner on the primary display, clamps the page's requested size, turns a layout-flip
 * shift into pixels, and checks whether the meter is on screen, giving a clamped corner when it is
 * not. A further check rejects a panel reopen that comes too soon. The functions share no state.
 */
#include "shell/meter_place.h"

#include <algorithm>
#include <cmath>

#include "shell/panel_place.h"
#include "util/saturate.h"

namespace tally {

using platform::Monitor;
using platform::Rect;

// For a 1920x1080 primary display at (0,0) with scale 1.5: x = 960 - 110*1.5 = 795 and y = 1080 -
// 180 = 900.
platform::Point strip_default_position(const Monitor& primary) {
  const double s = primary.scale;
  // The display's own corner counts: the primary display need not sit at the origin.
  return {primary.bounds.x + primary.bounds.width / 2 - kMeterWidth / 2 * s,
          primary.bounds.y + primary.bounds.height - 120 * s};
}

platform::Size strip_size_fit(double width, std::optional<double> height) {
  constexpr double kMax = 32767;
  // The NaN check comes first because std::clamp with NaN would pass NaN through. For example,
  // width 50000 gives 32767, height 20 gives 36, and height NaN gives 36.
  const double w = std::isnan(width) ? 1 : std::clamp(width, 1.0, kMax);
  double h = kMeterMinHeight;
  if (height && !std::isnan(*height) && *height > kMeterMinHeight) h = std::min(*height, kMax);
  return {w, h};
}

std::optional<int32_t> strip_shift_px(std::optional<double> shift, double scale) {
  if (!shift || !std::isfinite(*shift)) return std::nullopt;
  const double magnitude = std::abs(*shift);
  // For example, shift -12.5 at scale 2 gives -25, while shift 0.5 gives no move.
  if (magnitude < 1 || magnitude >= 4000) return std::nullopt;
  return round_to_i32(*shift * scale);
}

namespace {

// Half-open: a point at x = r.x + r.width lies outside the rectangle.
bool in_rect(const Rect& r, int64_t x, int64_t y) {
  return static_cast<double>(x) >= r.x && static_cast<double>(x) < r.x + r.width &&
         static_cast<double>(y) >= r.y && static_cast<double>(y) < r.y + r.height;
}

bool in_some_work_area(const std::vector<Monitor>& monitors, int64_t x, int64_t y) {
  return std::any_of(monitors.begin(), monitors.end(),
                     [&](const Monitor& m) { return in_rect(m.work, x, y); });
}

}  // namespace

StripRoom strip_room_check(PixelPoint at, int64_t w, int64_t h,
                           const std::vector<Monitor>& monitors,
                           const std::optional<Monitor>& current) {
  StripRoom out;
  // The room is reported only when the meter is wider than its own work area. For example, a work
  // width of 1280 at scale 2 gives a room of 640.
  if (current && static_cast<double>(w) > current->work.width) {
    out.room = current->work.width / current->scale;  // may be infinite or NaN
  }
  if (!monitors.empty()) {
    // Integer halving: for h = 37, mid = at.y + 18.
    const int64_t mid = at.y + h / 2;
    if (in_some_work_area(monitors, at.x + w - 1, mid) && in_some_work_area(monitors, at.x, mid) &&
        in_some_work_area(monitors, at.x + w - 1, at.y + h - 1)) {
      return out;
    }
  }
  const Monitor* area = current ? &*current : (monitors.empty() ? nullptr : &monitors.front());
  if (area == nullptr) return out;
  const int64_t wx = round_to_i64(area->work.x);
  const int64_t wy = round_to_i64(area->work.y);
  const int64_t ww = round_to_i64(area->work.width);
  const int64_t wh = round_to_i64(area->work.height);
  // With a work area at x 0, width 1920, w = 220 and at.x = 1800, x becomes 1700. When w exceeds
  // ww, the right edges align and the left edge goes left of the area.
  const int64_t x = w > ww ? wx + ww - w : std::max(wx, std::min(at.x, wx + ww - w));
  const int64_t y = std::max(wy, std::min(at.y, wy + wh - h));
  if (x != at.x || y != at.y) out.move_to = PixelPoint{x, y};
  return out;
}

bool panel_reopen_blocked(int64_t now_ms, int64_t last_hide_ms) {
  // sat_sub keeps the difference from overflowing. For example, now 1000 and last 700 give 300,
  // which is blocked; last 1500 gives -500, which is not blocked.
  const int64_t since = sat_sub(now_ms, last_hide_ms);
  return since >= 0 && since < 400;
}

}  // namespace tally
