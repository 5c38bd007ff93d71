/*
 * Reads X connection serials under GDK: x_next_request asks Xlib for the serial of the next
 * request, and a window filter copies each incoming event's serial into the caller's variable
 * before GDK processes that event.
 */
#include "platform/linux/gtk/x_serials.h"

#include <gdk/gdkx.h>

namespace tally::platform {

namespace {

GdkFilterReturn serial_note(GdkXEvent* xevent, GdkEvent*, gpointer serial) {
  *static_cast<unsigned long*>(serial) = static_cast<XEvent*>(xevent)->xany.serial;
  // Continuing leaves the event to GDK's normal handling; the filter only records its serial.
  return GDK_FILTER_CONTINUE;
}

}  // namespace

unsigned long x_next_request(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return 0;
  return NextRequest(gdk_x11_display_get_xdisplay(display));
}

void x_serial_watch(GdkWindow* window, unsigned long* serial) {
  if (window != nullptr) gdk_window_add_filter(window, serial_note, serial);
}

void x_serial_unwatch(GdkWindow* window, unsigned long* serial) {
  if (window != nullptr) gdk_window_remove_filter(window, serial_note, serial);
}

}  // namespace tally::platform
