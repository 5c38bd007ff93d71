// The tray icons: up to five ring gauges, "main" (from start-up on) and "model-1" to
// "model-4" (while the item list is long enough), drawn from the items the panel page sends,
// and the left click that opens or closes the panel. Everything here runs on the main thread,
// like every tray operation.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "shell/commands.h"
#include "shell/tray_items.h"

namespace tally {

inline constexpr std::size_t kTrayIconMax = 5;

// "main" for the first icon, "model-{n}" for the n-th after it.
std::string tray_icon_id(std::size_t index);

// What the shell needs to make one icon.
struct TrayIconSpec {
  std::string id;
  platform::TrayImage image;  // the empty ring: no level, no pace, no mark
  std::string title;          // "…"
  std::string tooltip;        // "Tallymere"
  std::function<void(const platform::TrayClick&)> on_click;
};

TrayIconSpec tray_icon_build(std::string_view id);

// Makes the icon in the shell: "" or the shell's failure text.
std::string tray_icon_create(const TrayIconSpec& spec);

// Draws the first five items onto the icons, creating missing ones and removing the
// "model-{n}" icons beyond the list ("main" always stays). An icon that cannot be created is
// skipped; failed image, tooltip and visibility updates are ignored.
void tray_icons_apply(const std::vector<TrayItem>& items);

// The handler of every icon: a left click (on release) hides a visible panel; otherwise it
// shows the panel at the icon, except within 400 ms after a focus loss hid it.
void tray_click_handle(const platform::TrayClick& click);

// Command bodies.
CommandAnswer set_tray_items(const json& items);
CommandAnswer tray_visible(bool on);

// Whether `tray_visible` last hid the icons.
bool tray_hidden();

// The last accepted list.
std::vector<TrayItem> tray_items_stored();

// Hands the dispatcher `set_tray_items` and `tray_visible`.
void tray_commands_install();

// Forgets the stored list and shows the tray again (tests).
void tray_state_reset();

}  // namespace tally
