// Whether another program holds the pointer over one of our windows: while the window manager
// moves or resizes a window, it has the pointer grabbed, and the X server tells the window
// under the pointer that the pointer left it for the grab, and came back when the grab ended.
#pragma once

#include <gtk/gtk.h>

namespace tally::test {

class PointerGrabWatch {
 public:
  // Watches the events of `window`, a realized toplevel, as they reach the main loop.
  explicit PointerGrabWatch(GtkWidget* window);
  ~PointerGrabWatch();
  PointerGrabWatch(const PointerGrabWatch&) = delete;
  PointerGrabWatch& operator=(const PointerGrabWatch&) = delete;

  // True from the grab's start to its end.
  bool grabbed() const { return grabbed_; }

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer data);

  unsigned long xid_ = 0;
  bool grabbed_ = false;
};

}  // namespace tally::test
