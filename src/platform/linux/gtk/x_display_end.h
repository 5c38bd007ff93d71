// The end of the X display the program's windows are on, as at the end of a log-out when the X
// server (or XWayland) ends. Xlib's way, and GDK's, is to end the process at once with status 1,
// which would cut the writes the program is still finishing. Here the loss ends the windows
// only: every later request on the connection fails at once, and the program is told, so that
// it ends its own way.
#pragma once

#include <functional>

namespace tally::platform {

// Main thread, once GDK has opened its display: from now on the loss of the X connection calls
// `on_lost` once, and the process goes on. It is called from within Xlib, on the thread whose
// request found the loss, in the midst of what GDK was doing: it may only note the loss and
// wake the main loop (no X call, nothing of GTK). Nothing of GTK may run after the turn of
// the main loop in which it was found: the connection holds the requests made since, and
// crashes once they fill its buffer. False when the display is not an X display (nothing is
// watched). An empty `on_lost` keeps the process going on the loss and tells no one.
bool x_display_end_watch(std::function<void()> on_lost);

// Whether the X connection was lost.
bool x_display_lost();

}  // namespace tally::platform
