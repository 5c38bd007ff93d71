/*
 * Turns monitor geometry and window corners into window positions and heights, and touches no
 * window itself. monitor_fit_make folds a monitor and a window's read corners into a MonitorFit,
 * which window_rect_clamp and popover_height_fit then read. monitor_at picks the monitor that
 * holds a point. panel_above_anchor works in physical pixels, with margins scaled by the monitor's
 * scale. panel_place works in logical pixels, keeping its intermediates in 64 bits and narrowing
 * them to 32 bits at the end.
 */
#include "shell/panel_place.h"

#include <algorithm>
#include <cmath>

#include "util/saturate.h"

namespace tally {

using platform::Monitor;
using platform::Point;

int32_t round_to_i32(double v) { return f64_to_int_sat<int32_t>(std::round(v)); }

int64_t round_to_i64(double v) { return f64_to_int_sat<int64_t>(std::round(v)); }

MonitorFit monitor_fit_make(const Monitor& monitor, std::optional<Point> outer,
                            std::optional<Point> inner) {
  MonitorFit fit;
  // The inner corner is preferred for x and y, and the offset is filled only when both corners
  // were read, so with one corner the clamp moves that same corner. Example: outer (100, 70) and
  // inner (108, 100) give x 108, y 100, dx -8 and dy -30.
  fit.position_known = outer.has_value() || inner.has_value();
  if (inner) {
    fit.x = inner->x;
    fit.y = inner->y;
  } else if (outer) {
    fit.x = outer->x;
    fit.y = outer->y;
  }
  if (outer && inner) {
    fit.dx = outer->x - inner->x;
    fit.dy = outer->y - inner->y;
  }
  fit.work_x = monitor.work.x;
  fit.work_y = monitor.work.y;
  fit.work_width = monitor.work.width;
  fit.work_height = monitor.work.height;
  fit.mon_x = monitor.bounds.x;
  fit.mon_y = monitor.bounds.y;
  fit.mon_width = monitor.bounds.width;
  fit.mon_height = monitor.bounds.height;
  fit.scale = monitor.scale;
  return fit;
}

const Monitor* monitor_at(const std::vector<Monitor>& monitors, double x, double y, bool logical) {
  for (const Monitor& m : monitors) {
    const double d = logical ? m.scale : 1.0;
    const double left = m.bounds.x / d;
    const double top = m.bounds.y / d;
    if (x >= left && x < left + m.bounds.width / d && y >= top && y < top + m.bounds.height / d) {
      return &m;
    }
  }
  return nullptr;
}

std::optional<Point> window_rect_clamp(const MonitorFit& fit, double width, double height) {
  if (!fit.position_known) return std::nullopt;
  const double margin = 6 * fit.scale;
  // Example: a work area of 0, 0, 1920 x 1040 at scale 1.5 gives a margin of 9, so a 570-wide
  // window at x 1500 goes to 1920 - 9 - 570 = 1341.
  const double nx =
      std::max(fit.work_x, std::min(fit.x, fit.work_x + fit.work_width - margin - width));
  const double ny =
      std::max(fit.work_y, std::min(fit.y, fit.work_y + fit.work_height - margin - height));
  if (std::abs(nx - fit.x) < 0.5 && std::abs(ny - fit.y) < 0.5) return std::nullopt;
  return Point{nx + fit.dx, ny + fit.dy};
}

bool panel_position_accepted(double x, double y,
                             const std::optional<std::vector<Monitor>>& monitors) {
  if (!monitors || monitors->empty()) return true;
  for (const Monitor& m : *monitors) {
    const auto& b = m.bounds;
    // For a monitor at 0, 0 of 1920 x 1080, this accepts x from -40 up to 1880 and y from 0 up to
    // 1060, with both upper ends exclusive.
    if (x >= b.x - 40 && y >= b.y && x < b.x + b.width - 40 && y < b.y + b.height - 20) {
      return true;
    }
  }
  return false;
}

Point panel_above_anchor(double ax, double ay, double aw, platform::Size panel, double scale,
                         const std::optional<platform::Rect>& work) {
  double x = ax + aw / 2 - panel.width / 2;
  double y = ay - panel.height - 8 * scale;
  if (work) {
    const double margin = 8 * scale;
    const double left = work->x + margin;
    // Flooring right at work->x keeps the panel flush with the area's left edge when the area is
    // too narrow. A 500-wide area at x 0, a 570-wide panel and a margin of 12 give right 0, left
    // 12 and so x 0.
    const double right = std::max(work->x + work->width - panel.width - margin, work->x);
    x = std::min(right, std::max(x, left));  // the right bound wins when they cross
    const double top = work->y;
    const double bottom = std::max(work->y + work->height - panel.height - margin, work->y);
    y = std::min(bottom, std::max(y, top));
  }
  return {x, y};
}

double popover_height_fit(double height, const std::optional<MonitorFit>& fit) {
  const double cap = fit ? std::max(fit->work_height / fit->scale - 12, 120.0) : 900.0;
  return std::min(std::max(height, 120.0), cap);
}

namespace {

int32_t to_i32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The height on a side with `room` pixels: 120 when the room is smaller than the panel and
// than 120, never taller than the panel.
int64_t side_height(int64_t room, int64_t ph) {
  int64_t h = room;
  // Examples with ph 400: room 90 gives 120, room 300 gives 300, and room 500 gives 400. With ph
  // 100, room 90 gives 100.
  if (h < std::min<int64_t>(ph, 120)) h = 120;
  return std::min(h, ph);
}

}  // namespace

PanelPlacement panel_place(const PanelAnchor& meter, int32_t panel_width, int32_t panel_height,
                           const std::optional<WorkArea>& work) {
  // Sums of two 32-bit values are taken in 64 bits so that none of them can overflow.
  const int64_t mx = meter.meter_x;
  const int64_t my = meter.meter_y;
  const int64_t mh = meter.meter_height;
  const int64_t pw = panel_width;
  const int64_t ph = panel_height;
  const int64_t above = my - ph - 8;
  const int64_t below = my + mh + 8;
  // Example: a meter at y 30 and 30 high, with a 400-high panel, gives above -378, which is under
  // 41, so y is 30 + 30 + 8 = 68.
  if (!work) return {to_i32(mx), to_i32(above >= 41 ? above : below), panel_height};

  const int64_t wx = work->x;
  const int64_t wy = work->y;
  const int64_t ww = work->width;
  const int64_t wh = work->height;
  const int64_t x = std::max(wx, std::min(mx, wx + ww - pw));
  int64_t y;
  int64_t h = ph;
  if (above >= wy) {
    y = above;
  } else if (below + ph <= wy + wh) {
    y = below;
  } else {
    // Example: a work area of 0, 0, 1920 x 1040, a meter at y 500 and 30 high, and a 900-high
    // panel. Above is -408, and below would end at 1438. Room above is 484 and room below is 494,
    // so the panel goes below, 494 high, at y min(546, 538) = 538.
    const int64_t room_above = my - wy - 16;
    const int64_t room_below = wy + wh - my - mh - 16;
    if (room_above < room_below) {
      h = side_height(room_below, ph);
      y = std::min(wy + wh - h, below);
    } else {
      h = side_height(room_above, ph);
      y = std::max(my - h - 8, wy);
    }
  }
  return {to_i32(x), to_i32(y), to_i32(h)};
}

}  // namespace tally
