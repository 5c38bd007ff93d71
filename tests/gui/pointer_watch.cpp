/*
 * Tracks, for one window's X id, whether a button-1 press reached it and whether a pointer grab is
 * under way, by filtering every X event GDK receives; the destructor removes the same filter and
 * data pair.
 */
#include "gui/pointer_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

namespace tally::test {

PointerWatch::PointerWatch(GtkWidget* window) {
  // An unrealized window leaves xid_ at 0.
  if (GdkWindow* native = gtk_widget_get_window(window)) xid_ = gdk_x11_window_get_xid(native);
  gdk_window_add_filter(nullptr, &PointerWatch::filter, this);
}

PointerWatch::~PointerWatch() { gdk_window_remove_filter(nullptr, &PointerWatch::filter, this); }

// GTK takes pointer events through the X input extension, version 2; GDK has fetched an
// event's data by the time filters see it.
GdkFilterReturn PointerWatch::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  const auto* e = static_cast<const XEvent*>(xevent);
  auto* self = static_cast<PointerWatch*>(data);
  if (e->type != GenericEvent || e->xcookie.data == nullptr) return GDK_FILTER_CONTINUE;
  if (e->xcookie.evtype == XI_ButtonPress) {
    const auto* press = static_cast<const XIDeviceEvent*>(e->xcookie.data);
    if (press->event == self->xid_ && press->detail == 1) self->pressed_ = true;
  } else if (e->xcookie.evtype == XI_Enter || e->xcookie.evtype == XI_Leave) {
    const auto* crossing = static_cast<const XIEnterEvent*>(e->xcookie.data);
    if (crossing->event != self->xid_) return GDK_FILTER_CONTINUE;
    // A grab starts only on a grab-mode leave; any ungrab-mode crossing, enter or leave, ends it.
    if (crossing->evtype == XI_Leave && crossing->mode == XINotifyGrab) self->grabbed_ = true;
    if (crossing->mode == XINotifyUngrab) self->grabbed_ = false;
  }
  // Events always pass on, so GTK still handles them.
  return GDK_FILTER_CONTINUE;
}

}  // namespace tally::test
