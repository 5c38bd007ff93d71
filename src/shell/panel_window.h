// The panel: the frameless window "popover" with the panel page. It is built hidden (with
// retries, from any thread), opens above the tray icon or at a saved position, hides when it
// loses the focus unless pinned, remembers where a pinned panel was dragged and pulls it back
// onto its display once the drag has settled. Also the panel's own commands, the hooks for a
// second start and a notification click, and the process-wide flags and times these share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/shell.h"
#include "shell/panel_place.h"
#include "util/json.h"

namespace tally {

inline constexpr std::string_view kPanelLabel = "popover";

// Shared with the dock, the tray and the meter; times are Unix milliseconds.
inline std::atomic<bool> panel_pinned{false};
// Moves reported before this time were the program's own and are not saved.
inline std::atomic<int64_t> panel_move_quiet_until{0};
// A focus loss before this time does not hide the panel.
inline std::atomic<int64_t> panel_hide_guard_until{0};
// When a focus loss last hid the panel.
inline std::atomic<int64_t> panel_last_hide_at{0};
// When the pinned panel last moved by the user's hand.
inline std::atomic<int64_t> panel_last_move_at{0};
// Counts such moves; a drag-settle task ends when it no longer matches its own number.
inline std::atomic<uint64_t> panel_drag_generation{0};
// A creation thread is running.
inline std::atomic<bool> panel_creating{false};

// The meter rectangle the panel was last placed against; none when it was placed otherwise.
class PanelAnchorGuard {
 public:
  std::optional<PanelAnchor>& operator*() const { return *anchor_; }
  std::optional<PanelAnchor>* operator->() const { return anchor_; }

 private:
  friend PanelAnchorGuard panel_anchor_lock();
  PanelAnchorGuard(std::unique_lock<std::mutex> lock, std::optional<PanelAnchor>* anchor)
      : lock_(std::move(lock)), anchor_(anchor) {}
  std::unique_lock<std::mutex> lock_;
  std::optional<PanelAnchor>* anchor_;
};
PanelAnchorGuard panel_anchor_lock();

// The waits of the panel and the dock. `sleep` blocks the calling thread (the build retries,
// the 100 ms rounds of the drag settle); `post_later` runs a job on the main thread after a
// delay (the dock's check), by default from a short-lived thread that sleeps and posts.
// Tests put in their own; a member left empty keeps the real one.
struct PanelTimers {
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<void(std::chrono::milliseconds, std::function<void()>)> post_later;
};
void panel_timers_set(PanelTimers timers);
void panel_sleep(std::chrono::milliseconds d);
void panel_post_later(std::chrono::milliseconds d, std::function<void()> job);

// Builds the panel hidden, or takes the one that exists: up to 4 tries, 0.5, 1 and 2 seconds
// apart, each failure logged; after the last one an error report "webview-create". Any thread.
bool panel_build();

// Builds the panel on a thread of its own and then shows it at the anchor. Dropped while
// another creation thread runs.
void panel_create(std::optional<platform::Rect> anchor);

// Shows the panel at its saved position, else above the anchor (none: the tray icon "main"),
// focuses it, asks the page to fit its height and asks for readings that are stale. Main
// thread; nothing happens without a panel.
void panel_show(std::optional<platform::Rect> anchor);

// Reads panel-position.json into memory (start-up, before the main loop runs) and answers what
// it holds (see position_file_load). The file is written and removed on the queue of the
// set_pinned command, so an unpinning and a drag's save land in the order they were made.
std::optional<json> panel_position_load();

// The saved position from panel-position.json (outer corner, physical), when it is on a
// display.
std::optional<platform::Point> panel_position_read();

// The panel's window event handler (main thread).
void panel_window_event(const platform::WindowEvent& event);

// How a drag-settle task ended.
enum class DragSettleEnd { superseded, no_monitor, no_size, in_place, settled };

// After a move of the pinned panel: waits in 100 ms rounds for 500 ms without a move and for
// the primary button to be released (at most 120 seconds), then brings the panel back inside
// its display's work area (and logs that) and saves where it ended, once, while it is still
// pinned. Ends early on a newer move. Runs on a worker thread, never the main one.
DragSettleEnd panel_drag_settle(uint64_t generation);

// The monitor a window is on, probed near its top edge, else its current monitor.
std::optional<MonitorFit> window_monitor_get(std::string_view label);

// Moves the window's outer corner to the physical point, rounded and limited to 32 bits.
void window_position_set(std::string_view label, double x, double y);

// A second start of the program, and a click on one of its notifications.
void second_instance_handle();
void notification_click_handle();

// Command bodies.
void resize_popover(double height);
void close_panel();
void set_pinned(bool on);

// Hands the dispatcher resize_popover, close_panel, is_pinned, set_pinned and set_dock.
void panel_commands_install();

// Lets the tray create and show the panel and read the time of the last focus-loss hide.
void panel_hooks_install();

// Puts the flags, times and anchor back to their start (tests).
void panel_state_reset();

}  // namespace tally
