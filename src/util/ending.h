// The program's end as the waits on the outside see it. Once the end has begun, the reads,
// checks and sends under way stop at once instead of running out their time limits: a tool's
// process group is killed, an HTTP transfer is cut, a look-up in the secret store is
// cancelled, and new ones are refused. Only the writes of the user's files and keys are
// waited for (the files' queues, and the tasks that write, wherever they run); nothing else
// holds the end. A failure that comes once the end has begun is the end's doing, not the
// source's: the readers record nothing of it (no poll.log line, no error report, no failure
// counted, no card changed). Nothing comes on screen any more either (platform/shell.h).
#pragma once

#include <functional>

namespace tally {

// Why work is refused, or dropped with its answer, once the program ends.
inline constexpr const char* kProgramEnding = "the program is ending";

// Whether the end has begun.
bool program_ending();

// Begins the end: from now on program_ending() answers true, and every watcher runs once, on
// this thread, in the order they were added. Only the first call acts; it never blocks on
// the outside (watchers send signals and cancel, they do not wait).
void program_ending_begin();

// Adds a watcher, run when the end begins; at once, on this thread, when it has begun already.
// A watcher stays for the life of the process (a module adds one at its first use) and must
// not block, nor add watchers.
void program_ending_watch(std::function<void()> watcher);

// Forgets that the end began (tests): the watchers stay and run again at the next begin.
void program_ending_reset();

}  // namespace tally
