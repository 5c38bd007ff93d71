// The tray icon picture: a 44 x 44 ring gauge on a dark disc, drawn pixel by pixel. The arc
// shows the share of a limit left (or used), its colour follows the pace of use on the
// green-amber-red scale the pages share, a grey picture marks a stale reading, and a white
// tick shows how much of the limit's time window has passed.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/shell.h"

namespace tally {

inline constexpr int kTrayIconSize = 44;

struct RingColour {
  float r = 0;
  float g = 0;
  float b = 0;
};

// The pace colour scale: green up to -0.25, amber at 0, red at 1. Positions are limited to
// [-1, 1]; a position that is not a number is red.
RingColour pace_colour(float position);

// Draws one picture: `level` is the percent left (limited to 100), `pace` the colour position,
// `mark` the time mark in percent of a full turn (limited to 0..100), `size` the side in
// pixels (the tray's 44 unless asked, limited to 1..1024). Straight RGBA, rows from the top;
// pure and thread-safe.
platform::TrayImage tray_icon_render(std::optional<uint8_t> level, std::optional<float> pace,
                                     bool used, bool grey, std::optional<float> mark,
                                     int size = kTrayIconSize);

// The program's own icon at one size: the ring gauge, mostly full and green, with its tick.
platform::TrayImage program_icon_render(int size);

// The sizes the program's icon comes in (window icons and the installed theme files).
inline constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace tally
