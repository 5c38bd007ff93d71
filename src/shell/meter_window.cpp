#include "shell/meter_window.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/app_paths.h"
#include "core/poll_log.h"
#include "platform/thread.h"
#include "reports/scrub.h"
#include "shell/flags.h"
#include "shell/panel_place.h"
#include "shell/panel_window.h"
#include "shell/position_file.h"
#include "shell/tray_icons.h"
#include "util/files.h"
#include "util/json.h"

namespace tally {

using namespace std::chrono_literals;
using platform::Point;
using platform::run_on_main;
using platform::shell;

namespace {

constexpr const char* kMeterPositionFile = "strip-position.json";
// Present while a failure to show the meter with the tray hidden has been logged and the
// meter has not been shown since: the failure is logged once, not again at every start.
constexpr const char* kUnreachableMarker = "strip-failure-logged";

// Held for the whole of each strip_set, so two calls never build two meters.
std::mutex g_meter_mutex;
// A failure to show the meter with the tray hidden was dealt with in this run.
std::atomic<bool> g_unreachable_logged{false};
// The meter was shown in this run (the failure marker is then gone).
std::atomic<bool> g_shown{false};

platform::WindowSpec meter_spec() {
  platform::WindowSpec spec;
  spec.label = std::string(kMeterLabel);
  spec.page = "strip.html";
  spec.title = "Limits meter";
  spec.width = kMeterWidth;
  spec.height = kMeterMinHeight;
  spec.resizable = false;
  spec.maximizable = true;
  spec.visible = false;  // shown once it is at its place
  spec.transparent = true;
  spec.decorations = false;
  spec.shadow = false;
  spec.always_on_top = on_top_flag.load();
  spec.focused = false;
  spec.all_workspaces = true;
  spec.skip_taskbar = true;
  spec.accept_first_mouse = true;
  return spec;
}

// Puts a new meter at its saved corner when that is still on a display, else at its default
// place on the primary display; without a primary display it stays where the shell put it.
void meter_place_new() {
  if (auto saved = strip_position_read()) {
    window_position_set(kMeterLabel, saved->x, saved->y);
    return;
  }
  auto monitors = run_on_main([] { return shell().monitors(); });
  if (!monitors) return;
  for (const auto& m : *monitors) {
    if (!m.primary) continue;
    const Point p = strip_default_position(m);
    window_position_set(kMeterLabel, p.x, p.y);
    return;
  }
}

// The program must stay reachable: a meter that cannot be shown while the tray icons are
// hidden brings them back. The failure is logged once: not again in this run, nor at later
// starts until the meter has been shown.
void meter_unreachable(const std::string& error) {
  if (!tray_hidden()) return;
  run_on_main([] { tray_visible(true); });
  if (g_unreachable_logged.exchange(true)) return;
  const std::filesystem::path dir = data_dir_get();
  // Off this thread, on the marker's queue; a job no thread takes is dropped, and without the
  // marker the failure is logged again at a later start.
  file_queue_post(kUnreachableMarker, [dir, error] {
    std::error_code ec;
    if (!dir.empty() && std::filesystem::exists(dir / kUnreachableMarker, ec)) return;
    poll_log_append("meter could not be shown, tray icons shown again: " + text_scrub(error));
    if (!dir.empty()) file_write_atomic(dir / kUnreachableMarker, "1");
  });
}

// A meter on screen ends the failure: the next one is logged again.
void meter_shown() {
  if (g_shown.exchange(true)) return;
  if (const std::filesystem::path dir = data_dir_get(); !dir.empty()) {
    file_queue_post(kUnreachableMarker, [dir] { file_remove(dir / kUnreachableMarker); });
  }
}

void recheck_later(std::chrono::milliseconds delay) {
  panel_post_later(delay, [] { strip_room_emit(std::nullopt, std::nullopt); });
}

// After a change of scale or displays, the new layout settles over a few seconds: the room
// is checked 0.2, 1.5, 4, 8 and 13 seconds later.
void strip_room_recheck() {
  static constexpr std::chrono::milliseconds kSleeps[] = {200ms, 1300ms, 2500ms, 4000ms, 5000ms};
  platform::thread_start([] {
    for (auto d : kSleeps) {
      panel_sleep(d);
      try {
        shell().post_to_main([] { strip_room_emit(std::nullopt, std::nullopt); });
      } catch (...) {
        return;  // no shell any more
      }
    }
  });
}

}  // namespace

CommandAnswer strip_set(bool on) {
  std::lock_guard meter(g_meter_mutex);
  enum class StripOutcome { done, built, failed, no_window };
  std::string error;
  const StripOutcome outcome = run_on_main([on, &error] {
    platform::Shell& s = shell();
    if (s.window_exists(kMeterLabel)) {
      if (on ? s.window_show(kMeterLabel) : s.window_hide(kMeterLabel)) return StripOutcome::done;
      error = on ? "the meter window could not be shown" : "the meter window could not be hidden";
      return StripOutcome::failed;
    }
    if (!on) return StripOutcome::no_window;
    error = s.window_create(meter_spec(), strip_window_event);
    return error.empty() ? StripOutcome::built : StripOutcome::failed;
  });
  switch (outcome) {
    case StripOutcome::built:
      // A window shown before it is moved is placed by the window manager, which can do so
      // after the move and keep its own place: the meter is shown once it is at its place.
      meter_place_new();
      if (!run_on_main([] { return shell().window_show(kMeterLabel); })) {
        error = "the meter window could not be shown";
        break;
      }
      [[fallthrough]];
    case StripOutcome::done:
      if (on) meter_shown();
      return CommandAnswer::null();
    case StripOutcome::no_window:
      return CommandAnswer::null();
    case StripOutcome::failed:
      break;
  }
  if (on) meter_unreachable(error);
  return CommandAnswer::failure(error);
}

void strip_position_load() { position_file_load(kMeterPositionFile); }

std::optional<Point> strip_position_read() { return position_file_read(kMeterPositionFile); }

void strip_window_event(const platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEventKind::moved:
      // Every move, the program's own included; a drag reports many, so no flush to disk, and
      // the file is written off this thread.
      position_file_write(kMeterPositionFile, event.x, event.y, Durability::cache);
      return;
    case platform::WindowEventKind::scale_changed:
      strip_room_recheck();
      return;
    default:
      return;
  }
}

void strip_room_emit(std::optional<platform::Size> size_hint,
                     std::optional<PixelPoint> position_hint) {
  auto& s = shell();
  const auto position = s.window_outer_position(kMeterLabel);
  const auto size = s.window_outer_size(kMeterLabel);
  const auto monitors = s.monitors();
  if (!position || !size || !monitors) return;
  const auto current = s.window_monitor(kMeterLabel);
  const platform::Size wh = size_hint ? *size_hint : *size;
  const PixelPoint at = position_hint
                            ? *position_hint
                            : PixelPoint{round_to_i64(position->x), round_to_i64(position->y)};
  const StripRoom room =
      strip_room_check(at, round_to_i64(wh.width), round_to_i64(wh.height), *monitors, current);
  if (room.room) {
    std::string payload;
    json_number_write(*room.room, payload);  // null when not finite
    s.page_emit("", "strip-room", payload);
  }
  if (room.move_to) {
    window_position_set(kMeterLabel, static_cast<double>(room.move_to->x),
                        static_cast<double>(room.move_to->y));
  }
}

void strip_resize(double width, std::optional<double> height, std::optional<double> shift) {
  auto& s = shell();
  if (!s.window_exists(kMeterLabel)) return;
  const double scale = s.window_scale(kMeterLabel).value_or(1.0);
  std::optional<PixelPoint> hint;
  if (auto dy = strip_shift_px(shift, scale)) {
    if (auto at = s.window_outer_position(kMeterLabel)) {
      const int32_t x = round_to_i32(at->x);
      const int32_t y = round_to_i32(std::round(at->y) + *dy);
      s.window_set_position(kMeterLabel, x, y);
      hint = PixelPoint{x, y};
    }
  }
  const platform::Size size = strip_size_fit(width, height);
  s.window_set_inner_size(kMeterLabel, size.width, size.height);
  strip_room_emit(platform::Size{size.width * scale, size.height * scale}, hint);
  recheck_later(300ms);
}

void strip_show_panel() {
  auto& s = shell();
  if (s.window_exists(kPanelLabel) && s.window_visible(kPanelLabel) == std::optional<bool>(true)) {
    s.window_focus(kPanelLabel);
    return;
  }
  panel_open_from_strip(false);
}

void meter_commands_install() {
  command_body_set("strip_set",
                   [](const CommandArgs& args) { return strip_set(args.boolean("on")); });
  command_body_set("strip_resize", [](const CommandArgs& args) {
    strip_resize(args.number("width"), args.optional_number("height"),
                 args.optional_number("shift"));
    return CommandAnswer::null();
  });
  command_body_set("strip_open_panel", [](const CommandArgs&) {
    panel_open_from_strip(true);
    return CommandAnswer::null();
  });
  command_body_set("strip_show_panel", [](const CommandArgs&) {
    strip_show_panel();
    return CommandAnswer::null();
  });
}

void meter_state_reset() {
  g_unreachable_logged = false;
  g_shown = false;
}

}  // namespace tally
