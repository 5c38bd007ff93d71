/*
 * Drives the tray icons from the item list the page sends. set_tray_items parses the list, ignores
 * it when it equals the stored one, redraws the icons through tray_icons_apply and then stores it.
 * Icon 0 is "main" and the rest "model-N", up to kTrayIconMax. tray_visible shows or hides every
 * existing icon, and g_hidden keeps icons redrawn later hidden. A left-button release on an icon
 * creates, hides or shows the panel through the panel hooks.
 */
#include "shell/tray_icons.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/app_paths.h"
#include "shell/panel_hooks.h"
#include "shell/panel_window.h"
#include "shell/tray_renderer.h"

namespace tally {

namespace {

// Clicks within this many milliseconds after a hide recorded by the panel hooks are ignored.
constexpr int64_t kReopenBlockMs = 400;

std::mutex g_tray_items_mutex;
std::vector<TrayItem> g_tray_items;  // guarded by g_tray_items_mutex
std::atomic<bool> g_hidden{false};

// The gauge that drives an item's picture: the first "W" gauge, else the first one.
const Gauge* driving_gauge(const TrayItem& item) {
  // For gauges lettered "D","W","W" the first "W" drives; with no "W" the first gauge drives; with
  // none the item's own level and pace are used with no mark.
  auto weekly = std::find_if(item.gauges.begin(), item.gauges.end(),
                             [](const Gauge& g) { return g.letter == "W"; });
  if (weekly != item.gauges.end()) return &*weekly;
  return item.gauges.empty() ? nullptr : &item.gauges.front();
}

platform::TrayImage item_render(const TrayItem& item) {
  if (const Gauge* g = driving_gauge(item)) {
    return tray_icon_render(g->level, g->pace, item.used, item.grey, g->mark);
  }
  return tray_icon_render(item.level, item.pace, item.used, item.grey, std::nullopt);
}

}  // namespace

std::string tray_icon_id(std::size_t index) {
  // Index 0 gives "main", index 3 gives "model-3".
  return index == 0 ? std::string("main") : "model-" + std::to_string(index);
}

TrayIconSpec tray_icon_build(std::string_view id) {
  TrayIconSpec spec;
  spec.id = std::string(id);
  // A blank picture with no level, pace or mark until the first items arrive.
  spec.image = tray_icon_render(std::nullopt, std::nullopt, false, false, std::nullopt);
  spec.title = "\u2026";
  spec.tooltip = "Tallymere";
  spec.on_click = tray_click_handle;
  return spec;
}

std::string tray_icon_create(const TrayIconSpec& spec) {
  return platform::shell().tray_create(spec.id, spec.image, spec.tooltip, spec.on_click);
}

void tray_icons_apply(const std::vector<TrayItem>& items) {
  platform::Shell& shell = platform::shell();
  const std::size_t count = std::min(items.size(), kTrayIconMax);
  for (std::size_t i = 0; i < count; ++i) {
    const TrayItem& item = items[i];
    const std::string id = tray_icon_id(i);
    // A missing icon is made first; if making it fails, this item is skipped and the later ones
    // are still tried.
    if (!shell.tray_exists(id) && !tray_icon_create(tray_icon_build(id)).empty()) continue;
    shell.tray_set_image(id, item_render(item));
    shell.tray_set_tooltip(id, item.tip ? *item.tip : item.title);
    // Icons drawn while the tray is hidden are hidden again right after their update.
    if (g_hidden.load()) shell.tray_set_visible(id, false);
  }
  if (items.size() < kTrayIconMax) {
    // Removal starts at max(size, 1), so "main" survives even an empty list and keeps its last
    // picture; with two items, "model-2" and above are removed, whether or not they exist.
    for (std::size_t n = std::max<std::size_t>(items.size(), 1); n < kTrayIconMax; ++n) {
      shell.tray_remove(tray_icon_id(n));
    }
  }
}

void tray_click_handle(const platform::TrayClick& click) {
  if (click.kind != platform::TrayClickKind::left_up) return;
  platform::Shell& shell = platform::shell();
  const PanelHooks hooks = panel_hooks();
  if (!shell.window_exists(kPanelLabel)) {
    // No panel window yet: it is built at the clicked icon's place, or nothing happens when no
    // create hook is set.
    if (hooks.create) hooks.create(click.icon_rect);
    return;
  }
  // Only a definite "visible" hides; an unknown state is treated as hidden and goes on to show.
  if (shell.window_visible(kPanelLabel) == std::optional<bool>(true)) {
    shell.window_hide(kPanelLabel);
    return;
  }
  // The click that follows a focus-loss hide is the one that caused it. A hide "in the
  // future" (the wall clock was set back since) blocks nothing, or the tray would stay dead
  // until the clock caught up.
  const int64_t last_hide = hooks.last_hide_at ? hooks.last_hide_at() : 0;
  // Without a last_hide_at hook the hide time is 0, so the difference is the whole clock and never
  // blocks.
  const int64_t since_hide = now_ms() - last_hide;
  // A hide at t blocks clicks at t+0 through t+399; a click at t+400 shows the panel.
  if (since_hide >= 0 && since_hide < kReopenBlockMs) return;
  if (hooks.show) hooks.show(click.icon_rect);
}

CommandAnswer set_tray_items(const json& value) {
  TrayItemsParsed parsed = tray_items_parse(value);
  if (!parsed.ok()) {
    return CommandAnswer::failure(invalid_args_text("items", "set_tray_items", parsed.error));
  }
  {
    std::lock_guard lock(g_tray_items_mutex);
    if (tray_items_equal(parsed.items, g_tray_items)) return CommandAnswer::null();
  }
  // Icons are redrawn outside the lock, before the new list is stored.
  tray_icons_apply(parsed.items);
  std::lock_guard lock(g_tray_items_mutex);
  g_tray_items = std::move(parsed.items);
  return CommandAnswer::null();
}

CommandAnswer tray_visible(bool on) {
  g_hidden.store(!on);
  platform::Shell& shell = platform::shell();
  // The model icons change first, then "main"; only when "main" exists does showing redraw from
  // the stored list.
  for (std::size_t n = 1; n < kTrayIconMax; ++n) {
    const std::string id = tray_icon_id(n);
    if (shell.tray_exists(id)) shell.tray_set_visible(id, on);
  }
  const std::string main_id = tray_icon_id(0);
  if (shell.tray_exists(main_id)) {
    shell.tray_set_visible(main_id, on);
    if (on) {
      std::lock_guard lock(g_tray_items_mutex);
      // Redrawn while holding the items lock, so the list cannot change during the redraw.
      tray_icons_apply(g_tray_items);
    }
  }
  return CommandAnswer::null();
}

bool tray_hidden() { return g_hidden.load(); }

std::vector<TrayItem> tray_items_stored() {
  std::lock_guard lock(g_tray_items_mutex);
  // Answers a copy, so callers never hold the lock.
  return g_tray_items;
}

void tray_commands_install() {
  command_body_set("set_tray_items",
                   [](const CommandArgs& args) { return set_tray_items(args.raw("items")); });
  command_body_set("tray_visible",
                   [](const CommandArgs& args) { return tray_visible(args.boolean("on")); });
}

void tray_state_reset() {
  std::lock_guard lock(g_tray_items_mutex);
  g_tray_items.clear();
  g_hidden.store(false);
}

}  // namespace tally
