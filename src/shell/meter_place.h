// Where the meter goes, as pure arithmetic: its default place on the primary display, the
// width and height it may take, the move a layout flip asks for, and whether it is still on
// a display's work area (and where it must go when it is not).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/shell.h"

namespace tally {

// The meter's least height and its width when built, logical pixels.
inline constexpr double kMeterMinHeight = 36;
inline constexpr double kMeterWidth = 220;

// The meter's outer corner on the primary display (physical): centred horizontally, its top
// 120 logical pixels above the display's bottom edge.
platform::Point strip_default_position(const platform::Monitor& primary);

// The inner size (logical) the meter page asks for: the width kept within 1..32767, the
// height at least 36 and at most 32767; an absent or unusable height is 36.
platform::Size strip_size_fit(double width, std::optional<double> height);

// The vertical move (physical) of a layout flip: none unless the shift is finite and
// 1 <= |shift| < 4000; otherwise the shift times the scale, rounded and limited to 32 bits.
std::optional<int32_t> strip_shift_px(std::optional<double> shift, double scale);

// A point in whole physical pixels.
struct PixelPoint {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// What a room check found: the logical width of the work area to tell the meter page when
// the meter is wider than it (not finite when the scale is unusable: told as null), and the corner
// the meter must move to when it is off the work areas.
struct StripRoom {
  std::optional<double> room;
  std::optional<PixelPoint> move_to;
};

// The room check of a meter with outer corner `at` and outer size (w, h), physical, against
// the listed monitors and the one it is on. The meter is on the screen when its right-middle,
// left-middle and bottom-right pixels each lie in some listed work area; otherwise it is
// brought into the work area of its own monitor (else the first listed one), flush right
// when it is wider than that area.
StripRoom strip_room_check(PixelPoint at, int64_t w, int64_t h,
                           const std::vector<platform::Monitor>& monitors,
                           const std::optional<platform::Monitor>& current);

// Whether a click on the meter's panel button comes too soon after the panel hid on a focus
// loss: only while 0 <= now - last hide < 400 ms, so a clock set back never blocks it.
bool panel_reopen_blocked(int64_t now_ms, int64_t last_hide_ms);

}  // namespace tally
