// Where the panel goes, as pure arithmetic: above an anchor such as the tray icon, next to
// the meter, whether a saved position is still on a display, how high the page may make the
// panel, and how far a dragged window must come back to sit inside its display's work area.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/shell.h"

namespace tally {

// Rounds halves away from zero and limits the result to the type's range; NaN gives 0.
int32_t round_to_i32(double v);
int64_t round_to_i64(double v);

// A window's position against the monitor it is on; all physical pixels.
struct MonitorFit {
  bool position_known = false;
  double x = 0;  // the inner top-left corner (the outer one when the inner cannot be read)
  double y = 0;
  double work_x = 0;
  double work_y = 0;
  double work_width = 0;
  double work_height = 0;
  double mon_x = 0;
  double mon_y = 0;
  double mon_width = 0;
  double mon_height = 0;
  double dx = 0;  // outer corner minus inner corner when both were read
  double dy = 0;
  double scale = 1.0;
};

// The fit of a window with the given outer and inner corners on the monitor.
MonitorFit monitor_fit_make(const platform::Monitor& monitor, std::optional<platform::Point> outer,
                            std::optional<platform::Point> inner);

// The first monitor whose full bounds hold the point, left and top edges inclusive. With
// `logical`, the bounds are first divided by each monitor's scale.
const platform::Monitor* monitor_at(const std::vector<platform::Monitor>& monitors, double x,
                                    double y, bool logical = false);

// The outer position that brings a window of the given inner size (physical) inside the
// work area: flush with the left and top edges, 6 x scale pixels from the right and bottom
// ones; the left and top bounds win when they cross. None when the position is unknown or
// the window is within half a pixel of that place.
std::optional<platform::Point> window_rect_clamp(const MonitorFit& fit, double width,
                                                 double height);

// Whether a saved panel corner is still usable: always without a monitor list; otherwise
// when some monitor has it no more than 40 pixels left of its left edge, not above its top,
// and outside the last 40 pixels of its width and the last 20 of its height.
bool panel_position_accepted(double x, double y,
                             const std::optional<std::vector<platform::Monitor>>& monitors);

// The panel's outer corner centred above an anchor (physical corner ax, ay and width aw) with
// a gap of 8 x scale, kept inside the work area when one is given: horizontally 8 x scale
// from each edge, vertically from the top edge to 8 x scale above the bottom. A work area
// too narrow for both side margins keeps the panel inside it when it fits at all.
platform::Point panel_above_anchor(double ax, double ay, double aw, platform::Size panel,
                                   double scale, const std::optional<platform::Rect>& work);

// The panel height (logical) that the page may set: at least 120, at most the work area's
// logical height less 12 (but not below 120), or 900 when the monitor is unknown.
double popover_height_fit(double height, const std::optional<MonitorFit>& fit);

// A display's work area in logical pixels.
struct WorkArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const WorkArea&) const = default;
};

// The meter rectangle (logical) the panel was last placed against, with the work area of the
// meter's display when it was known.
struct PanelAnchor {
  int32_t meter_x = 0;
  int32_t meter_y = 0;
  int32_t meter_height = 0;
  std::optional<WorkArea> work_area;
  bool operator==(const PanelAnchor&) const = default;
};

struct PanelPlacement {
  int32_t x = 0;
  int32_t y = 0;
  int32_t height = 0;
  bool operator==(const PanelPlacement&) const = default;
};

// The panel next to the meter (logical pixels): left edges aligned, 8 pixels above the meter
// when there is room, else 8 below, else on the side with more room and shortened to it.
PanelPlacement panel_place(const PanelAnchor& meter, int32_t panel_width, int32_t panel_height,
                           const std::optional<WorkArea>& work);

}  // namespace tally
