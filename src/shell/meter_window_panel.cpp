// The panel opened next to the meter.
#include <algorithm>

#include "core/app_paths.h"
#include "platform/shell.h"
#include "readers/claude/claude_step.h"
#include "shell/meter_window.h"
#include "shell/panel_place.h"
#include "shell/panel_window.h"
#include "util/clock.h"
#include "util/saturate.h"

namespace tally {

using platform::shell;

namespace {

int32_t logical(double physical, double scale) { return round_to_i32(physical / scale); }

// Places the panel against the meter's rectangle, in logical pixels, and remembers that
// rectangle so that a later height change of the panel places it again the same way. Leaves
// the panel where it is when a position or size cannot be read.
void panel_place_at_meter() {
  auto& s = shell();
  const auto meter_at = s.window_outer_position(kMeterLabel);
  const auto meter_size = s.window_outer_size(kMeterLabel);
  const auto panel_size = s.window_outer_size(kPanelLabel);
  if (!meter_at || !meter_size || !panel_size) return;
  const double ms = s.window_scale(kMeterLabel).value_or(1.0);
  const double ps = s.window_scale(kPanelLabel).value_or(1.0);
  const auto monitor = s.window_monitor(kMeterLabel);

  PanelAnchor anchor{logical(meter_at->x, ms), logical(meter_at->y, ms),
                     logical(meter_size->height, ms), std::nullopt};
  const int32_t pw = logical(panel_size->width, ps);
  const int32_t ph = logical(panel_size->height, ps);
  if (monitor) {
    const double k = monitor->scale;
    anchor.work_area = WorkArea{logical(monitor->work.x, k), logical(monitor->work.y, k),
                                logical(monitor->work.width, k), logical(monitor->work.height, k)};
  }
  *panel_anchor_lock() = anchor;

  const PanelPlacement place = panel_place(anchor, pw, ph, anchor.work_area);
  if (place.height != ph) {
    int32_t iw = pw;
    int32_t ih = ph;
    if (auto inner = s.window_inner_size(kPanelLabel)) {
      iw = logical(inner->width, ps);
      ih = logical(inner->height, ps);
    }
    const int64_t height = int64_t{ih} + place.height - ph;
    s.window_set_inner_size(kPanelLabel, iw, static_cast<double>(height));
  }
  window_position_set(kPanelLabel, place.x * ps, place.y * ps);
}

}  // namespace

void panel_open_from_strip(bool toggle) {
  auto& s = shell();
  if (!s.window_exists(kMeterLabel) || !s.window_exists(kPanelLabel)) return;
  if (toggle) {
    if (s.window_visible(kPanelLabel) == std::optional<bool>(true)) {
      s.window_hide(kPanelLabel);
      return;
    }
    if (panel_reopen_blocked(now_ms(), panel_last_hide_at)) return;
  }
  panel_move_quiet_until = sat_add(now_ms(), 800);
  if (auto saved = panel_position_read()) {
    *panel_anchor_lock() = std::nullopt;
    window_position_set(kPanelLabel, saved->x, saved->y);
  } else {
    panel_place_at_meter();
  }
  s.window_show(kPanelLabel);
  s.window_focus(kPanelLabel);
  claude_refresh_if_stale();
}

}  // namespace tally
