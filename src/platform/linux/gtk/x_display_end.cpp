#include "platform/linux/gtk/x_display_end.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

namespace tally::platform {

namespace {

std::atomic<bool> g_lost{false};
std::atomic<bool> g_told{false};
std::function<void()>* g_on_lost = nullptr;  // main thread

// In place of Xlib's and GDK's handlers, which end the process.
int io_error_note(Display*) {
  if (!g_lost.exchange(true)) {
    std::fputs("tallymere: the connection to the display ended; the windows end with it\n", stderr);
  }
  return 0;
}

// Called by Xlib after the handler above, where it would end the process. Returning leaves the
// connection in its error state, in which Xlib keeps every later request in its buffer and
// sends none: a buffer that fills up makes the next request crash (in XCreatePixmap as a
// window redraws, say). So GDK must run no more from the turn of the main loop in which the
// loss was found; `on_lost` sees to it.
void io_error_go_on(Display* display, void*) {
  if (g_told.exchange(true)) return;
  // The main loop still watches the connection, which stays readable once the server is gone:
  // it would turn round and round until the end. A pipe that never has anything to read takes
  // its number (its other end kept open for the rest of the run).
  int never[2];
  if (::pipe2(never, O_CLOEXEC) == 0) {
    ::dup3(never[0], ConnectionNumber(display), O_CLOEXEC);
    ::close(never[0]);
  }
  if (g_on_lost != nullptr && *g_on_lost) (*g_on_lost)();
}

}  // namespace

bool x_display_end_watch(std::function<void()> on_lost) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  if (g_on_lost == nullptr) g_on_lost = new std::function<void()>();
  *g_on_lost = std::move(on_lost);
  XSetIOErrorHandler(io_error_note);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), io_error_go_on, nullptr);
  return true;
}

bool x_display_lost() { return g_lost.load(); }

}  // namespace tally::platform
