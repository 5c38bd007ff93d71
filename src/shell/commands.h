// The shell's side of the pages' commands: every call from a page is matched against the
// command table (core/command_registry.h) and answered exactly once, on the main thread, on
// the worker pool or on its queue as the command's row says.
#pragma once

#include <functional>
#include <string_view>

#include "core/command_registry.h"
#include "core/runtime.h"
#include "platform/shell.h"

namespace tally {

// The queue of one name, made at its first use and kept for the program's life: the work of one
// file goes to the queue named after it, so writes of the file land in the order they were
// made and never on the main thread.
SerialQueue& file_queue(std::string_view name);

// Posts work of this side to the queue of `name`: work that must keep its place among the
// commands of a file (the first start's entry for start at log-in, the saved place of the
// panel) names the queue of those commands. A `whole` job writes the file of the queue's name
// whole: a newer whole job takes its place while it still waits last in the queue. False, and
// the job dropped, when the queue takes no more (the program ends) or no thread can be started
// for it: the work is left to a later change or start.
bool file_queue_post(std::string_view name, std::function<void()> job, bool whole = false) noexcept;

// Matches the call against the table: false for a name outside it (nothing is answered);
// otherwise the call is answered exactly once, here or by the task it starts.
bool ipc_dispatch(platform::CommandCall call);

}  // namespace tally
