// The command bodies that belong to Claude Code; the command table registers them by name.
#pragma once

#include "core/command_registry.h"

namespace tally {

// claude_login: opens Claude Code's sign-in in a terminal.
CommandAnswer claude_login_body(const CommandArgs& args);

}  // namespace tally
