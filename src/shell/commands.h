// The shell's side of the pages' commands: every call from a page is matched against the
// command table (core/command_registry.h) and answered exactly once, on the main thread, on
// the worker pool or on its queue as the command's row says.
#pragma once

#include "core/command_registry.h"
#include "core/runtime.h"
#include "platform/shell.h"

namespace tally {

// The queue of one name, made at its first use and kept for the program's life: the work of one
// file goes to the queue named after it, so writes of the file land in the order they were
// made and never on the main thread.
SerialQueue& file_queue(std::string_view name);

// The queue a queued command runs on: the one of the name its row gives. Work of this side that
// must keep its place among the commands of a file (the first start's entry for start at
// log-in, the saved place of the panel) is posted to the queue of those commands.
SerialQueue& command_queue(const CommandSpec& spec);

// Matches the call against the table: false for a name outside it (nothing is answered);
// otherwise the call is answered exactly once, here or by the task it starts.
bool ipc_dispatch(platform::CommandCall call);

}  // namespace tally
