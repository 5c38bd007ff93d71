// The meter: the small frameless window "strip" with the meter page, a see-through bar of
// gauges that stays above other windows unless the user turns that off. It is built on the
// first request to show it and then only shown and hidden; it remembers where the user
// dragged it (strip-position.json), keeps itself on the screen, tells its page when its
// display is narrower than the meter, and opens the panel next to itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shell.h"
#include "shell/commands.h"
#include "shell/meter_place.h"

namespace tally {

inline constexpr std::string_view kMeterLabel = "strip";

// Shows the meter (building and placing it the first time) or hides it. Fails with the
// shell's text when the window cannot be built, shown or hidden; when it cannot be shown
// while the tray icons are hidden, the tray icons come back so the program stays reachable,
// and the failure is logged once (a marker in the data folder keeps it from being logged
// again at later starts until the meter has been shown).
// Any thread; calls never overlap.
CommandAnswer strip_set(bool on);

// The meter page's new size (logical; the width within 1..32767, the height at least 36),
// after first moving the meter by `shift` when its layout flipped. Then checks its room at
// once and again 300 ms later. Main thread.
void strip_resize(double width, std::optional<double> height, std::optional<double> shift);

// Checks the meter's room and place: tells the page the width of a display narrower than the
// meter (`strip-room`) and moves the meter back onto the work areas when it left them. The
// hints stand for the size (physical) and corner just set. Main thread.
void strip_room_emit(std::optional<platform::Size> size_hint,
                     std::optional<PixelPoint> position_hint);

// The meter's window event handler (main thread): every move is saved, a change of scale or
// of the displays rechecks the room over the next 13 seconds.
void strip_window_event(const platform::WindowEvent& event);

// Reads strip-position.json into memory (start-up, before the main loop runs).
void strip_position_load();

// The saved corner from strip-position.json, when it is still on a display.
std::optional<platform::Point> strip_position_read();

// Opens the panel next to the meter; with `toggle` a visible panel is hidden instead, and a
// click right after the panel hid on a focus loss does nothing. Main thread.
void panel_open_from_strip(bool toggle);

// The panel page asks to be brought up next to the meter: focuses a visible panel, else
// opens it there without the reopen block. Main thread.
void strip_show_panel();

// Hands the dispatcher strip_set, strip_resize, strip_open_panel and strip_show_panel.
void meter_commands_install();

// Forgets, for this run only, that a failure to show the meter was already logged and that
// the meter was shown (tests).
void meter_state_reset();

}  // namespace tally
