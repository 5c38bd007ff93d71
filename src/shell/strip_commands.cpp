/*
 * Keeps the meter's item list (under g_items_mutex) and its layout flag (an atomic) in
 * process-wide state and forwards each change to every page as an event. The panel page stores the
 * list with set_strip_items and the meter page reads it back with strip_items. strip_reorder only
 * relays an order, and set_on_top stores the shared on_top_flag before changing existing windows.
 * strip_state_reset returns both stored values to their starting state.
 */
#include "shell/strip_commands.h"

#include <atomic>
#include <mutex>

#include "platform/shell.h"
#include "shell/flags.h"

namespace tally {

namespace {

constexpr std::string_view kStripLabel = "strip";

std::mutex g_items_mutex;
std::vector<TrayItem> g_items;  // guarded by g_items_mutex
std::atomic<bool> g_vertical{false};

// The shell's answer is dropped.
void emit(std::string_view event, const std::string& payload) {
  // Every page window; nothing is done about a failure.
  platform::shell().page_emit("", event, payload);
}

}  // namespace

CommandAnswer strip_items() {
  std::lock_guard lock(g_items_mutex);
  return CommandAnswer::raw_json(tray_items_to_json(g_items));
}

CommandAnswer set_strip_items(const json& value) {
  TrayItemsParsed parsed = tray_items_parse(value);
  if (!parsed.ok()) {
    return CommandAnswer::failure(invalid_args_text("items", "set_strip_items", parsed.error));
  }
  {
    // The comparison and the store each take the lock, and the emit runs between them with the
    // lock released, so the shell is never called while holding g_items_mutex.
    std::lock_guard lock(g_items_mutex);
    if (tray_items_equal(parsed.items, g_items)) return CommandAnswer::null();
  }
  emit("strip-items", tray_items_to_json(parsed.items));
  std::lock_guard lock(g_items_mutex);
  g_items = std::move(parsed.items);
  return CommandAnswer::null();
}

CommandAnswer strip_layout(bool vertical) {
  g_vertical.store(vertical);
  emit("strip-layout", vertical ? "true" : "false");
  return CommandAnswer::null();
}

CommandAnswer strip_layout_get() { return CommandAnswer::value(json(g_vertical.load())); }

CommandAnswer strip_reorder(const std::vector<std::string>& ids, const json& moved) {
  json named;  // null: the caller named no model
  if (!moved.is_null()) {
    // A negative signed integer is refused before get<uint64_t>, which would otherwise turn it
    // into a huge index. With three ids, 0 to 2 are accepted; 3, -1, 1.5 and "2" are refused.
    const bool inside = moved.is_number_integer() &&
                        (moved.is_number_unsigned() || moved.get<int64_t>() >= 0) &&
                        moved.get<uint64_t>() < ids.size();
    if (!inside) {
      return CommandAnswer::failure(invalid_args_text(
          "moved", "strip_reorder",
          "invalid value: " + json_value_found_text(moved) + ", expected a place in ids"));
    }
    named = ids[moved.get<std::size_t>()];
  }
  // For ids ["a","b"] and moved 1 the event is {"ids":["a","b"],"moved":"b"}.
  emit("strip-order", json_dump(json{{"ids", ids}, {"moved", named}}));
  return CommandAnswer::null();
}

CommandAnswer set_on_top(bool on) {
  on_top_flag.store(on);
  // The flag is stored at once for windows built later, while existing windows are changed on the
  // main thread.
  platform::run_on_main([on] {
    platform::Shell& shell = platform::shell();
    // The meter first, then the panel; a window that cannot take the flag keeps its state.
    for (std::string_view label : {kStripLabel, std::string_view("popover")}) {
      if (shell.window_exists(label)) shell.window_set_always_on_top(label, on);
    }
  });
  return CommandAnswer::null();
}

void strip_commands_install() {
  command_body_set("strip_items", [](const CommandArgs&) { return strip_items(); });
  command_body_set("set_strip_items",
                   [](const CommandArgs& args) { return set_strip_items(args.raw("items")); });
  command_body_set("strip_layout",
                   [](const CommandArgs& args) { return strip_layout(args.boolean("vertical")); });
  command_body_set("strip_layout_get", [](const CommandArgs&) { return strip_layout_get(); });
  command_body_set("strip_reorder", [](const CommandArgs& args) {
    return strip_reorder(args.texts("ids"), args.raw("moved"));
  });
  command_body_set("set_on_top",
                   [](const CommandArgs& args) { return set_on_top(args.boolean("on")); });
}

void strip_state_reset() {
  std::lock_guard lock(g_items_mutex);
  g_items.clear();
  // The layout flag is reset under the items lock as well, so a reset is one step for both.
  g_vertical.store(false);
}

}  // namespace tally
