// The shell's side of the pages' commands: every call from a page is matched against the
// command table (core/command_registry.h) and answered exactly once, on the main thread, on
// the worker pool or on its queue as the command's row says.
#pragma once

#include "core/command_registry.h"
#include "core/runtime.h"
#include "platform/shell.h"

namespace tally {

// The queue a queued command runs on: one for each queue name of the table, made at its first
// use. Work of this side that must keep its place among the commands of a file (the first
// start's entry for start at log-in) is posted to the queue of those commands.
SerialQueue& command_queue(const CommandSpec& spec);

// Matches the call against the table: false for a name outside it (nothing is answered);
// otherwise the call is answered exactly once, here or by the task it starts.
bool ipc_dispatch(platform::CommandCall call);

}  // namespace tally
