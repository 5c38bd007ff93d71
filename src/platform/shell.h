// The desktop shell as the rest of the program sees it: the main thread and its loop, the
// two page windows and the hidden dock window, the pages' command channel and events, the
// tray icons, desktop notifications, start at log-in, opening links and ending the process.
// The Linux backend (GTK 3, WebKitGTK, StatusNotifierItem, libnotify) implements it in
// src/platform/linux/gtk/; tests use a recording fake.
//
// Units: physical pixels are device pixels; logical pixels are physical pixels divided by
// the scale factor of the monitor concerned. Window positions are the outer top-left corner.
// Every window operation must run on the main thread; from another thread use
// `run_on_main`, which carries the call over and waits for its answer.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_source.h"

namespace tally::platform {

struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool logical = false;  // false: physical pixels
};

struct Monitor {
  Rect bounds;  // physical, the full monitor
  Rect work;    // physical, without panels and docks
  double scale = 1.0;
  bool primary = false;  // the desktop's primary monitor
};

enum class WindowEventKind {
  focus_gained,  // in the window's present showing: never a late gain of an earlier showing
  focus_lost,    // the focus it had since it was last shown: never a loss of an earlier showing
  moved,         // x, y: the new outer position, physical
  resized,
  close_requested,
  destroyed,
  scale_changed,  // the window's scale factor or the set of displays changed
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::focus_gained;
  int32_t x = 0;
  int32_t y = 0;
};

struct WindowSpec {
  std::string label;  // "popover", "strip", "dock"
  std::string title;
  std::string page;  // an embedded page ("index.html", "strip.html"); empty: no page
  double width = 0;  // inner size, logical
  double height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focused = true;
  bool shadow = true;
  bool all_workspaces = false;      // shown on every virtual desktop
  bool accept_first_mouse = false;  // the first click on the inactive window reaches the page
};

// A command from a page. `respond` must be called exactly once, on any thread, with either a
// JSON result text (ok) or an English failure text (not ok). A host that can hand a long text
// to the page without JSON on the way (the usage history) also sets `respond_text`: an
// answer that is a plain text then goes there instead, read from its source as it goes to the
// page, the text as it is, not JSON (a source that fails on the way makes it a failure).
struct CommandCall {
  std::string window;  // the calling window's label
  std::string command;
  std::string args_json;  // a JSON object
  std::function<void(bool ok, std::string text)> respond;
  std::function<void(std::shared_ptr<TextSource> text)> respond_text;
};

enum class TrayClickKind { left_up, other };

struct TrayClick {
  TrayClickKind kind = TrayClickKind::other;
  std::optional<Rect> icon_rect;  // the clicked icon's rectangle, when known
};

struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // row by row, 4 bytes a pixel, not premultiplied
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Main thread.
  virtual void post_to_main(std::function<void()> job) = 0;
  virtual bool on_main_thread() const = 0;

  // Windows. Creation answers "" or the failure text. Once the program's end has begun
  // (util/ending.h) nothing comes on screen any more, whoever asks: creating a window or a
  // tray icon answers kProgramEnding, and showing or focusing a window, or showing a tray
  // icon, answers false; hiding and removing still work.
  std::string window_create(const WindowSpec& spec,
                            std::function<void(const WindowEvent&)> on_event);
  virtual bool window_exists(std::string_view label) = 0;
  virtual bool window_destroy(std::string_view label) = 0;
  bool window_show(std::string_view label);
  virtual bool window_hide(std::string_view label) = 0;
  bool window_focus(std::string_view label);
  virtual bool window_minimize(std::string_view label) = 0;
  virtual std::optional<bool> window_visible(std::string_view label) = 0;
  virtual std::optional<bool> window_minimized(std::string_view label) = 0;
  virtual std::optional<bool> window_focused(std::string_view label) = 0;
  virtual bool window_set_position(std::string_view label, int32_t x, int32_t y) = 0;
  virtual std::optional<Point> window_outer_position(std::string_view label) = 0;
  virtual std::optional<Point> window_inner_position(std::string_view label) = 0;
  virtual std::optional<Size> window_outer_size(std::string_view label) = 0;  // physical
  virtual std::optional<Size> window_inner_size(std::string_view label) = 0;  // physical
  virtual bool window_set_inner_size(std::string_view label, double width,
                                     double height) = 0;  // logical
  virtual bool window_set_always_on_top(std::string_view label, bool on) = 0;
  virtual std::optional<double> window_scale(std::string_view label) = 0;
  virtual std::optional<Monitor> window_monitor(std::string_view label) = 0;
  virtual std::optional<std::vector<Monitor>> monitors() = 0;
  virtual bool window_start_dragging(std::string_view label) = 0;

  // Pages: commands in, events out. An empty label sends the event to every page window.
  virtual void set_command_handler(std::function<bool(CommandCall)> handler) = 0;
  virtual bool page_emit(std::string_view label, std::string_view event,
                         const std::string& payload_json) = 0;

  // Tray icons. Creation answers "" or the failure text.
  std::string tray_create(std::string_view id, const TrayImage& image, std::string_view tooltip,
                          std::function<void(const TrayClick&)> on_click);
  virtual bool tray_exists(std::string_view id) = 0;
  virtual bool tray_remove(std::string_view id) = 0;
  virtual bool tray_set_image(std::string_view id, const TrayImage& image) = 0;
  virtual bool tray_set_tooltip(std::string_view id, std::string_view tooltip) = 0;
  bool tray_set_visible(std::string_view id, bool visible);
  virtual std::optional<Rect> tray_rect(std::string_view id) = 0;

  // The state of the primary mouse button (the left one unless the buttons are swapped).
  virtual bool primary_button_down() = 0;

  // Desktop notifications: "" or the failure text. The click handler runs on the main thread.
  virtual std::string notify(std::string_view title, std::string_view body) = 0;
  virtual void set_notification_click_handler(std::function<void()> handler) = 0;

  // Start at log-in: "" or the failure text.
  virtual std::string autostart_set(bool on) = 0;
  virtual std::optional<bool> autostart_get() = 0;

  // Opens a web address with the desktop's default handler: "" or the failure text.
  virtual std::string open_url(std::string_view url) = 0;

  // Ends the event loop; the process exits with the code.
  virtual void exit(int code) = 0;
  // The session asks the program to end (SIGTERM, as at log-out): the handler runs on the
  // main thread and ends the program its own way; without one the event loop ends at once.
  virtual void set_end_request_handler(std::function<void()> handler) = 0;

  // Any thread: the program has begun to end and will exit once its writes have landed. A
  // start of the program from now on does not hand over to this copy, which would end with it:
  // it waits for this copy to end and then runs as the one copy. Only the first call acts.
  virtual void end_begin() {}
  // Any thread: whether the connection to the display was lost. Nothing may be drawn or asked
  // of the windows and icons any more then: they went with it.
  virtual bool display_lost() const { return false; }
  // Any thread: gives up this copy's claim to be the one running copy (so that a new copy
  // does not hand over to this one) and replaces the process with the program file at
  // `program`. Returns only when that failed, with why (a test's shell, which replaces
  // nothing, answers "").
  virtual std::string restart(const std::string& program);

 protected:
  // What the calls above of the same names do while the program is not ending.
  virtual std::string do_window_create(const WindowSpec& spec,
                                       std::function<void(const WindowEvent&)> on_event) = 0;
  virtual bool do_window_show(std::string_view label) = 0;
  virtual bool do_window_focus(std::string_view label) = 0;
  virtual std::string do_tray_create(std::string_view id, const TrayImage& image,
                                     std::string_view tooltip,
                                     std::function<void(const TrayClick&)> on_click) = 0;
  virtual bool do_tray_set_visible(std::string_view id, bool visible) = 0;
};

// The shell the program runs with; tests install a fake.
Shell& shell();
void shell_set(std::shared_ptr<Shell> s);
bool shell_installed();

// Runs fn on the main thread and waits for its answer (runs it at once when already there).
template <typename F>
auto run_on_main(F fn) -> decltype(fn()) {
  Shell& s = shell();
  if (s.on_main_thread()) return fn();
  using R = decltype(fn());
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto future = task->get_future();
  s.post_to_main([task] { (*task)(); });
  return future.get();
}

}  // namespace tally::platform
