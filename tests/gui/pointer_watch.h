// What the X server tells one of our windows about the pointer: whether a press of the
// primary button reached it, and whether another client holds the pointer over it. A window
// manager that acts on clicks holds a press back until it has handled it and only then passes
// it on to the window; while it moves or resizes a window, it has the pointer grabbed, and the
// X server tells the window under the pointer that the pointer left it for the grab, and came
// back when the grab ended.
#pragma once

#include <gtk/gtk.h>

namespace tally::test {

class PointerWatch {
 public:
  // Watches the events of `window`, a realized toplevel, as they reach the main loop.
  explicit PointerWatch(GtkWidget* window);
  ~PointerWatch();
  PointerWatch(const PointerWatch&) = delete;
  PointerWatch& operator=(const PointerWatch&) = delete;

  // True once a press of button 1 reached the window.
  bool pressed() const { return pressed_; }
  // True from a grab's start to its end.
  bool grabbed() const { return grabbed_; }

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer data);

  unsigned long xid_ = 0;
  bool pressed_ = false;
  bool grabbed_ = false;
};

}  // namespace tally::test
