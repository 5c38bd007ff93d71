/*
 * Manages the taskbar-only dock window. dock_set_body records the wish in dock_flag and hands the
 * work to the main thread, where dock_window_set builds or destroys the window. dock_window_event
 * turns a restore from the taskbar back into a minimise and opens the panel. dock_settle_check
 * later hides a panel that lost the focus while the window was being built.
 */
#include "shell/dock_window.h"

#include <chrono>
#include <string>

#include "core/app_paths.h"
#include "shell/flags.h"
#include "shell/panel_window.h"
#include "util/saturate.h"

namespace tally {

using namespace std::chrono_literals;
using platform::run_on_main;
using platform::shell;

namespace {

constexpr int32_t kParking = -32000;

platform::WindowSpec dock_spec() {
  platform::WindowSpec spec;
  spec.label = std::string(kDockLabel);
  spec.title = "Tallymere";
  spec.page = "";  // no page of the program
  spec.width = 1;
  spec.height = 1;
  spec.resizable = false;
  spec.maximizable = false;
  spec.visible = false;
  spec.transparent = true;
  spec.decorations = false;
  spec.focused = false;
  spec.skip_taskbar = false;
  spec.shadow = false;
  return spec;
}

void park_and_minimize(platform::Shell& s) {
  s.window_set_position(kDockLabel, kParking, kParking);
  s.window_minimize(kDockLabel);
}

}  // namespace

void dock_window_set(bool on) {
  auto& s = shell();
  if (s.window_exists(kDockLabel)) {
    if (!on) {
      // Cleared before the destroy, so the focus handler stops acting on a window that is going
      // away.
      dock_ready_flag = false;
      s.window_destroy(kDockLabel);
    }
    return;
  }
  if (!on) return;
  // A non-empty result means the build failed; dock_ready_flag then stays false and nothing else
  // is prepared.
  if (!s.window_create(dock_spec(), dock_window_event).empty()) return;

  const bool panel_visible =
      s.window_exists(kPanelLabel) && s.window_visible(kPanelLabel).value_or(false);
  panel_hide_guard_until = sat_add(now_ms(), 1500);
  // Parked before it is shown, so its brief showing before the minimise happens off-screen.
  s.window_set_position(kDockLabel, kParking, kParking);
  s.window_show(kDockLabel);
  s.window_minimize(kDockLabel);
  dock_ready_flag = true;
  if (panel_visible) {
    // Building the dock window can take the focus from the panel.
    s.window_show(kPanelLabel);
    s.window_focus(kPanelLabel);
    // Gives the panel time to settle; the check then hides the panel only if it lost the focus
    // anyway.
    panel_post_later(1600ms, dock_settle_check);
  }
}

void dock_set_body(bool on) {
  dock_flag = on;
  run_on_main([] { dock_window_set(dock_flag.load()); });
}

void dock_window_event(const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::focus_gained || !dock_ready_flag) return;
  auto& s = shell();
  const auto minimized = s.window_minimized(kDockLabel);
  // No answer, or a window still minimised, means this focus was not a restore, so nothing is
  // done.
  if (!minimized || *minimized) return;
  // The user restored the window through its taskbar button.
  park_and_minimize(s);
  if (!on_top_flag && s.window_exists("strip") && s.window_visible("strip").value_or(false)) {
    // Above and back again brings the meter to the front once.
    s.window_set_always_on_top("strip", true);
    s.window_set_always_on_top("strip", false);
  }
  if (s.window_exists(kPanelLabel)) {
    panel_show(std::nullopt);
  } else {
    panel_create(std::nullopt);
  }
}

void dock_settle_check() {
  if (panel_pinned) return;
  auto& s = shell();
  const auto visible = s.window_visible(kPanelLabel);
  if (!visible || !*visible) return;
  const auto focused = s.window_focused(kPanelLabel);
  // An unknown focus state, or a panel that still has the focus, leaves the panel shown.
  if (!focused || *focused) return;
  s.window_hide(kPanelLabel);
  panel_last_hide_at = now_ms();
}

}  // namespace tally
