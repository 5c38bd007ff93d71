// The serial numbers of the X connection under GDK. X tells each event with the serial of the
// last request of ours it had carried out when it made the event, so an event with a serial
// below a request's was made before that request. Kept in a file of their own: the X headers
// define names (None, Status, Bool, ...) that must not reach the other files.
#pragma once

#include <gdk/gdk.h>

namespace tally::platform {

// The serial the display's next request will carry; 0 on a display that is not X.
unsigned long x_next_request(GdkDisplay* display);

// From now on `*serial` holds the serial of the last X event GDK read for the window, set
// before GDK hands the event on. Stopped by x_serial_unwatch with the same two, before
// `serial` goes.
void x_serial_watch(GdkWindow* window, unsigned long* serial);
void x_serial_unwatch(GdkWindow* window, unsigned long* serial);

}  // namespace tally::platform
