// The meter's commands that need no meter window: the meter item list the panel page sends
// and the meter page reads, the layout flag, the meter's order and the windows' on-top flag.
// The events go to every page through the shell; a failure to emit is ignored.
#pragma once

#include <string>
#include <vector>

#include "shell/commands.h"
#include "shell/tray_items.h"

namespace tally {

// Answers the stored meter list in the JSON form of `tray_items_to_json` ("[]" at first).
CommandAnswer strip_items();

// Stores the list and emits `strip-items` with it, unless it equals the stored one.
CommandAnswer set_strip_items(const json& items);

// Stores the layout flag and emits `strip-layout` with it.
CommandAnswer strip_layout(bool vertical);
// The layout flag: false until `strip_layout` is called.
CommandAnswer strip_layout_get();

// Emits `strip-order` as {"ids": the ids in the order given, "moved": the id the user dragged},
// the dragged one named by its place in `ids` (`moved` null: none named, and the event's
// `moved` is null). A place that is not a whole number within `ids` is refused unsent.
CommandAnswer strip_reorder(const std::vector<std::string>& ids, const json& moved);

// Sets the on-top flag that windows take when they are built, then keeps the meter and the
// panel above other windows (or not), each only when it exists. Failures are ignored.
CommandAnswer set_on_top(bool on);

// Hands the dispatcher the bodies above.
void strip_commands_install();

// Forgets the stored list and the layout flag (tests).
void strip_state_reset();

}  // namespace tally
