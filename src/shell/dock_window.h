// Dock mode: the hidden window "dock" that gives the program a taskbar button besides its
// tray icon. It is one pixel large, parked far off-screen and kept minimised; when the user
// restores it through its button it minimises itself again and the panel opens at the tray.
#pragma once

#include <atomic>

#include "platform/shell.h"

namespace tally {

inline constexpr std::string_view kDockLabel = "dock";

// The dock window was built and prepared; its focus handler acts only while this is set.
inline std::atomic<bool> dock_ready_flag{false};

// Makes the dock window exist (on) or not (off). Main thread.
void dock_window_set(bool on);

// The body of set_dock (a task): stores the wish in dock_flag and has the main thread bring
// the dock window in line with dock_flag as it is then, so that the last call wins even when
// two calls overlap.
void dock_set_body(bool on);

// The dock window's event handler (main thread).
void dock_window_event(const platform::WindowEvent& event);

// 1.6 seconds after the dock window was built while the panel was open: hides the panel when
// it is unpinned and has lost the focus meanwhile. Main thread.
void dock_settle_check();

}  // namespace tally
