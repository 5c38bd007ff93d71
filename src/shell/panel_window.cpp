/*
 * Builds, shows, hides and moves the panel window, and keeps the state that links those steps.
 * panel_create starts a thread that runs panel_build, whose tries run on the main thread through
 * build_try, and then posts panel_show. panel_show places the panel at its saved spot or above an
 * anchor. panel_window_event hides an unpinned panel on focus loss; for a pinned one it records
 * each move and posts panel_drag_settle with a generation number, so only the task of the latest
 * move clamps the panel and writes the position file. The program's own moves call
 * quiet_for_own_move first, so the moved events they cause are not saved.
 */
#include "shell/panel_window.h"

#include <string>
#include <thread>
#include <utility>

#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "platform/thread.h"
#include "reports/error_report.h"
#include "reports/scrub.h"
#include "shell/commands.h"
#include "shell/dock_window.h"
#include "shell/flags.h"
#include "shell/panel_hooks.h"
#include "shell/position_file.h"
#include "util/clock.h"
#include "util/ending.h"
#include "util/files.h"
#include "util/json.h"
#include "util/saturate.h"

namespace tally {

using namespace std::chrono_literals;
using platform::Point;
using platform::Rect;
using platform::run_on_main;
using platform::shell;

namespace {

// Reached only through panel_anchor_lock, whose guard holds the mutex until the guard is
// destroyed. A statement such as `*panel_anchor_lock() = std::nullopt` therefore locks for that
// statement alone.
std::mutex g_anchor_mutex;
std::optional<PanelAnchor> g_anchor;  // guarded by g_anchor_mutex

std::mutex g_timers_mutex;
PanelTimers g_timers;  // guarded by g_timers_mutex

// Where the last move of the pinned panel went, until a drag-settle task saves it.
struct Spot {
  int64_t x = 0;
  int64_t y = 0;
};
// Holds only the latest reported spot. A settle task takes it with std::exchange, so one spot is
// written at most once.
std::mutex g_moved_mutex;
std::optional<Spot> g_moved_to;  // guarded by g_moved_mutex

constexpr const char* kPanelPositionFile = "panel-position.json";
constexpr int64_t kQuietMs = 800;

// sat_add keeps the deadline from overflowing; panel_window_event drops moved events that arrive
// before it.
void quiet_for_own_move() { panel_move_quiet_until = sat_add(now_ms(), kQuietMs); }

// A reading is stale when it is older than two minutes (a missing one counts as time 0) and
// the source was last tried more than two minutes ago, or never.
bool slot_stale(const SourceSlot& slot, int64_t now, MonoTime mono) {
  // Example: a reading 150 seconds old whose source was tried 3 minutes ago is stale. A try or a
  // reading within the last 120 seconds keeps it fresh.
  const bool tried_long_ago = !slot.last_attempt || mono - *slot.last_attempt > 120s;
  const int64_t at = slot.value ? slot.at : 0;
  return tried_long_ago && sat_sub(now, at) > 120000;
}

// Asks for new reads of the sources whose entries ask for one when their readings are stale.
void stale_readings_refresh() {
  const int64_t now = now_ms();
  const MonoTime mono = clock()->mono();
  bool forced = false;
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    // Each row's check runs before its policy is looked at, whatever that policy is.
    if (auto check = source_entry_get(row, &SourceEntry::panel_open_check)) check();
    switch (source_entry_get(row, &SourceEntry::on_panel_open)) {
      case SourceEntry::OnPanelOpen::force_if_stale:
        forced |= source_force_if(
            row, [&](const SourceSlot& slot) { return slot_stale(slot, now, mono); });
        break;
      case SourceEntry::OnPanelOpen::force_if_stale_and_signed_in:
        forced |= source_force_if(row, [&](const SourceSlot& slot) {
          return slot.value && !slot.auth && slot_stale(slot, now, mono);
        });
        break;
      case SourceEntry::OnPanelOpen::nothing:
        break;
    }
  }
  if (forced) sources_refresh_spawn();
}

platform::WindowSpec panel_spec() {
  platform::WindowSpec spec;
  spec.label = std::string(kPanelLabel);
  spec.page = "index.html";
  spec.title = "Limits";
  spec.width = 380;
  spec.height = 400;
  spec.resizable = false;
  spec.visible = false;
  spec.decorations = false;
  spec.always_on_top = on_top_flag.load();
  spec.skip_taskbar = true;
  spec.accept_first_mouse = true;
  return spec;
}

// One try of the build on the main thread: "" when the panel exists afterwards, else the
// shell's failure text; `existed` tells whether it was there already.
std::string build_try(bool& existed) {
  // The existence check and the create run in the same main-thread job, so nothing on the main
  // thread can make the panel between them.
  return run_on_main([&existed]() -> std::string {
    auto& s = shell();
    existed = s.window_exists(kPanelLabel);
    if (existed) return {};
    return s.window_create(panel_spec(), panel_window_event);
  });
}

}  // namespace

PanelAnchorGuard panel_anchor_lock() {
  return PanelAnchorGuard(std::unique_lock(g_anchor_mutex), &g_anchor);
}

void panel_timers_set(PanelTimers timers) {
  std::lock_guard lock(g_timers_mutex);
  g_timers = std::move(timers);
}

void panel_sleep(std::chrono::milliseconds d) {
  std::function<void(std::chrono::milliseconds)> sleep;
  {
    std::lock_guard lock(g_timers_mutex);
    // The function is copied out and called after the lock is released, so a long wait does not
    // block panel_timers_set.
    sleep = g_timers.sleep;
  }
  if (sleep) {
    sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

void panel_post_later(std::chrono::milliseconds d, std::function<void()> job) {
  std::function<void(std::chrono::milliseconds, std::function<void()>)> post_later;
  {
    std::lock_guard lock(g_timers_mutex);
    post_later = g_timers.post_later;
  }
  if (post_later) {
    post_later(d, std::move(job));
    return;
  }
  // When the thread cannot be started, the job is dropped.
  platform::thread_start([d, job = std::move(job)]() mutable {
    std::this_thread::sleep_for(d);
    try {
      shell().post_to_main(std::move(job));
    } catch (...) {
      // No shell to post to: the job is dropped.
    }
  });
}

bool panel_build() {
  // The first try is immediate; the last one starts 3.5 seconds of waits after the first, plus the
  // time the tries took.
  static constexpr std::chrono::milliseconds kDelays[] = {0ms, 500ms, 1000ms, 2000ms};
  std::string error;
  for (int n = 1; n <= 4; ++n) {
    if (kDelays[n - 1] > 0ms) panel_sleep(kDelays[n - 1]);
    bool existed = false;
    try {
      // A thrown exception becomes the error text, so it is logged and retried like a failure
      // string.
      error = build_try(existed);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (error.empty()) {
      if (n >= 2) poll_log_append("panel made on try " + std::to_string(n));
      return true;
    }
    // The program is ending: no window is made any more, and that is no failure.
    if (program_ending()) return false;
    poll_log_append("panel try " + std::to_string(n) + " failed: " + text_scrub(error));
  }
  error_report_submit("webview-create", error, "", std::nullopt);
  return false;
}

void panel_create(std::optional<Rect> anchor) {
  // exchange returns the previous value, so a call made while a creation thread runs returns here.
  if (panel_creating.exchange(true)) return;
  const bool started = platform::thread_start([anchor] {
    struct CreatingClear {
      // The destructor clears the flag on every way out of the thread body.
      ~CreatingClear() { panel_creating.store(false, std::memory_order_release); }
    } clear;
    platform::thread_name_set("panel-create");
    try {
      if (panel_build()) shell().post_to_main([anchor] { panel_show(anchor); });
    } catch (...) {
      // A failed post leaves the panel hidden; the next request shows it.
    }
  });
  // The thread never ran, so no CreatingClear will clear the flag.
  if (!started) panel_creating.store(false, std::memory_order_release);
}

void panel_show(std::optional<Rect> anchor) {
  auto& s = shell();
  if (!s.window_exists(kPanelLabel)) return;
  // Quieting first keeps the moved event from the position set below from counting as a drag. The
  // anchor is cleared because this placement is not against the meter, which sends resize_popover
  // down its clamping path.
  quiet_for_own_move();
  *panel_anchor_lock() = std::nullopt;

  if (auto saved = panel_position_read()) {
    window_position_set(kPanelLabel, saved->x, saved->y);
  } else {
    if (!anchor && s.tray_exists("main")) anchor = s.tray_rect("main");
    if (anchor) {
      auto monitors = s.monitors();
      std::optional<platform::Monitor> monitor;
      if (monitors) {
        // The anchor's own logical flag decides whether monitor bounds are divided by scale for
        // the lookup.
        if (auto* m = monitor_at(*monitors, anchor->x, anchor->y, anchor->logical)) monitor = *m;
      }
      if (!monitor) monitor = s.window_monitor(kPanelLabel);
      const double scale = monitor ? monitor->scale : s.window_scale(kPanelLabel).value_or(1.0);
      // k turns a logical anchor into physical pixels: at scale 1.5, a logical x of 1200 becomes
      // 1800. A physical anchor keeps k at 1.
      const double k = anchor->logical ? scale : 1.0;
      const platform::Size size =
          s.window_outer_size(kPanelLabel).value_or(platform::Size{680, 400});
      std::optional<Rect> work;
      if (monitor) work = monitor->work;
      const Point p =
          panel_above_anchor(anchor->x * k, anchor->y * k, anchor->width * k, size, scale, work);
      window_position_set(kPanelLabel, p.x, p.y);
    }
  }

  s.window_show(kPanelLabel);
  s.window_focus(kPanelLabel);
  s.page_emit("", "refit", "null");
  stale_readings_refresh();
}

std::optional<json> panel_position_load() { return position_file_load(kPanelPositionFile); }

std::optional<Point> panel_position_read() { return position_file_read(kPanelPositionFile); }

void panel_window_event(const platform::WindowEvent& event) {
  auto& s = shell();
  switch (event.kind) {
    case platform::WindowEventKind::focus_lost: {
      if (panel_pinned) return;
      auto visible = s.window_visible(kPanelLabel);
      if (!visible || !*visible) return;
      const int64_t now = now_ms();
      if (now < panel_hide_guard_until) return;
      s.window_hide(kPanelLabel);
      panel_last_hide_at = now;
      return;
    }
    case platform::WindowEventKind::moved: {
      if (!panel_pinned) return;
      const int64_t now = now_ms();
      // The program's own placements are ignored here, so they are not saved and start no settle
      // task.
      if (now < panel_move_quiet_until) return;
      // A drag reports every step; the place is saved once, off this thread, when it settles.
      {
        std::lock_guard lock(g_moved_mutex);
        g_moved_to = Spot{event.x, event.y};
      }
      panel_last_move_at = now;
      // fetch_add returns the old count, so n is the new one; any older task then sees a mismatch
      // and ends as superseded.
      const uint64_t n = panel_drag_generation.fetch_add(1) + 1;
      worker_pool().post([n] { panel_drag_settle(n); });
      return;
    }
    default:
      return;
  }
}

DragSettleEnd panel_drag_settle(uint64_t generation) {
  const MonoTime start = clock()->mono();
  for (;;) {
    panel_sleep(100ms);
    if (panel_drag_generation != generation) return DragSettleEnd::superseded;
    // Example: with the last move at 10000 ms, the rounds at 10100 through 10400 continue, and the
    // first round at or after 10500 goes on to the button check.
    if (sat_sub(now_ms(), panel_last_move_at) < 500) continue;
    if (clock()->mono() - start < 120000ms &&
        run_on_main([] { return shell().primary_button_down(); })) {
      continue;
    }
    break;
  }
  std::optional<Spot> save;
  {
    std::lock_guard lock(g_moved_mutex);
    // The spot is taken and cleared, so a later task cannot write it again.
    save = std::exchange(g_moved_to, std::nullopt);
  }
  // Only a settled end replaces the spot with the clamped, rounded position; the other ends keep
  // the last reported spot for saving.
  const DragSettleEnd end = [&save] {
    auto fit = window_monitor_get(kPanelLabel);
    if (!fit) return DragSettleEnd::no_monitor;
    auto size = run_on_main([] { return shell().window_inner_size(kPanelLabel); });
    if (!size) return DragSettleEnd::no_size;
    auto p = window_rect_clamp(*fit, size->width, size->height);
    if (!p) return DragSettleEnd::in_place;
    // Quieting before the move keeps its moved event from starting another settle task.
    quiet_for_own_move();
    window_position_set(kPanelLabel, p->x, p->y);
    save = Spot{round_to_i64(p->x), round_to_i64(p->y)};
    return DragSettleEnd::settled;
  }();
  // Unpinned meanwhile: the position file is gone and stays gone.
  if (save && panel_pinned) position_file_write(kPanelPositionFile, save->x, save->y);
  if (end == DragSettleEnd::settled) {
    poll_log_append("panel drag settled: moved onto its display at " + std::to_string(save->x) +
                    "," + std::to_string(save->y));
  }
  return end;
}

std::optional<MonitorFit> window_monitor_get(std::string_view label) {
  return run_on_main([label]() -> std::optional<MonitorFit> {
    auto& s = shell();
    const auto outer = s.window_outer_position(label);
    const auto inner = s.window_inner_position(label);
    const auto monitors = s.monitors();
    if ((outer || inner) && monitors && !monitors->empty()) {
      const Point at = inner ? *inner : *outer;
      const double s0 = monitors->front().scale;
      // The probe point sits half the 380-pixel panel width across and 14 pixels down, both scaled
      // by the first monitor's scale. At scale 2, that is 380 across and 28 down from the corner.
      if (auto* m = monitor_at(*monitors, at.x + 380 * s0 / 2, at.y + 14 * s0)) {
        return monitor_fit_make(*m, outer, inner);
      }
    }
    // This fallback is used when no monitor holds the probe point, or when the corners or the
    // monitor list cannot be read.
    auto current = s.window_monitor(label);
    if (!current) return std::nullopt;
    return monitor_fit_make(*current, outer, inner);
  });
}

void window_position_set(std::string_view label, double x, double y) {
  const int32_t px = round_to_i32(x);
  const int32_t py = round_to_i32(y);
  run_on_main([label, px, py] { return shell().window_set_position(label, px, py); });
}

void second_instance_handle() {
  run_on_main([] {
    if (shell().window_exists(kPanelLabel)) {
      panel_show(std::nullopt);
    } else {
      panel_create(std::nullopt);
    }
  });
}

void notification_click_handle() {
  try {
    // Posted, since panel_show must run on the main thread.
    shell().post_to_main([] { panel_show(std::nullopt); });
  } catch (...) {
    // Nothing to post to: the click is dropped.
  }
}

void resize_popover(double height) {
  auto& s = shell();
  if (!s.window_exists(kPanelLabel)) return;
  const auto fit = window_monitor_get(kPanelLabel);
  double h = popover_height_fit(height, fit);
  const std::optional<PanelAnchor> anchor = *panel_anchor_lock();
  // With a saved position or no anchor, the panel keeps its place and is only pulled back inside
  // the work area at its new size. Example: h 600 at scale 1.5 is clamped as a 570 x 900 physical
  // window.
  if (panel_position_read() || !anchor) {
    s.window_set_inner_size(kPanelLabel, 380, h);
    if (fit) {
      if (auto p = window_rect_clamp(*fit, 380 * fit->scale, h * fit->scale)) {
        quiet_for_own_move();
        window_position_set(kPanelLabel, p->x, p->y);
      }
    }
    return;
  }
  // The anchor's work area caps the height again: a 700-high area allows at most 688, and one
  // under 132 still allows 120.
  if (anchor->work_area) h = std::min(h, std::max(anchor->work_area->height - 12.0, 120.0));
  const PanelPlacement place = panel_place(*anchor, 380, round_to_i32(h), anchor->work_area);
  // place.height can be below h when neither side of the meter has room.
  s.window_set_inner_size(kPanelLabel, 380, place.height);
  quiet_for_own_move();
  // The placement is logical; the shell takes physical pixels at the panel's scale.
  const double scale = s.window_scale(kPanelLabel).value_or(1.0);
  window_position_set(kPanelLabel, place.x * scale, place.y * scale);
}

void close_panel() {
  auto& s = shell();
  if (s.window_exists(kPanelLabel)) s.window_hide(kPanelLabel);
}

void set_pinned(bool on) {
  // Pinning ends any quiet time, so the next move counts as a drag. It also clears the anchor, so
  // resize_popover stops placing the panel against the meter.
  panel_pinned = on;
  if (on) {
    panel_move_quiet_until = 0;
    *panel_anchor_lock() = std::nullopt;
    return;
  }
  // The removal goes through the same per-file queue as a drag's write, so the file changes in the
  // order the calls were made.
  position_file_remove(kPanelPositionFile);
}

void panel_commands_install() {
  command_body_set("resize_popover", [](const CommandArgs& args) {
    resize_popover(args.number("height"));
    return CommandAnswer::null();
  });
  command_body_set("close_panel", [](const CommandArgs&) {
    close_panel();
    return CommandAnswer::null();
  });
  command_body_set("is_pinned",
                   [](const CommandArgs&) { return CommandAnswer::value(panel_pinned.load()); });
  command_body_set("set_pinned", [](const CommandArgs& args) {
    set_pinned(args.boolean("on"));
    return CommandAnswer::null();
  });
  command_body_set("set_dock", [](const CommandArgs& args) {
    dock_set_body(args.boolean("on"));
    return CommandAnswer::null();
  });
}

void panel_hooks_install() {
  PanelHooks hooks;
  hooks.create = panel_create;
  hooks.show = panel_show;
  hooks.last_hide_at = [] { return panel_last_hide_at.load(); };
  panel_hooks_set(std::move(hooks));
}

void panel_state_reset() {
  panel_pinned = false;
  panel_move_quiet_until = 0;
  panel_hide_guard_until = 0;
  panel_last_hide_at = 0;
  panel_last_move_at = 0;
  panel_drag_generation = 0;
  {
    std::lock_guard lock(g_moved_mutex);
    g_moved_to.reset();
  }
  panel_creating = false;
  *panel_anchor_lock() = std::nullopt;
  dock_ready_flag = false;
}

}  // namespace tally
