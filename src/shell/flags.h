// Process-wide flags of the shell, set at start-up from the settings and changed by commands.
#pragma once

#include <atomic>

namespace tally {

// The program's windows ("popover", "strip") stay on top of other windows.
inline std::atomic<bool> on_top_flag{true};
// Dock mode: the hidden taskbar window "dock" exists.
inline std::atomic<bool> dock_flag{true};

}  // namespace tally
