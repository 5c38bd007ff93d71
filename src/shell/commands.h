// The shell's side of the pages' commands: every call from a page is matched against the
// command table (core/command_registry.h) and answered exactly once, on the main thread or
// on the worker pool as the command's row says.
#pragma once

#include "core/command_registry.h"
#include "platform/shell.h"

namespace tally {

// Matches the call against the table: false for a name outside it (nothing is answered);
// otherwise the call is answered exactly once, here or by the task it starts.
bool ipc_dispatch(platform::CommandCall call);

}  // namespace tally
