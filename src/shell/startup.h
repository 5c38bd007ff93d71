// Start-up: the one-time set-up of the shell once the main loop runs, and the small reads
// of the settings and files it needs.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tally {

// Whether panel-position.json, as read (panel_position_load), holds a saved position
// (`lx`/`ly`, else `x`/`y`, numbers).
bool panel_position_saved(const std::optional<json>& file);

// Installs every command body the program has, and the page events sink.
void commands_install();

// The set-up hook, on the main thread with the shell installed: report context, the record of
// an update installed before this start, window flags, panel, dock, tray, first run, start at
// log-in once, the long-running tasks. Answers "" or, when the tray icon could not be made (the
// program cannot run without it), a text that carries the shell's own error; nothing after the
// tray is then set up.
std::string app_setup(const std::string& version);

// The period of the refresh loop that set-up starts: a minute, unless set before set-up (the
// test-hooks build, for the benchmarks of the program's own passes).
std::chrono::milliseconds refresh_period();
void refresh_period_set(std::chrono::milliseconds period);

// Ends the long-running work in order: begins the program's end (util/ending.h: the reads,
// checks and sends under way stop, their tools killed), then the refresh loop, then the worker
// pool, then the blocking pool (jobs not yet started are dropped, later posts refused; the
// writes, queued or under way, run first: the tasks that write the user's files or keys, and
// the files' queues in order, the reads queued there left out). Only the writes are waited
// for: while they keep ending, up to `still` with none ending (TaskPool::stop), and all of it
// within `total`; the other tasks get a moment (250 ms) to unwind. True when nothing runs any
// more.
bool app_shutdown(std::chrono::milliseconds still,
                  std::chrono::milliseconds total = std::chrono::milliseconds::max());

// The quit command, and the session's request to end (log-out, SIGTERM, SIGINT, SIGHUP): begins the
// program's end (the reads, checks and sends stop, later page calls are refused), hides the
// windows and removes the tray icons at once (unless the display is gone), tells the shell
// that this copy is ending (a start from then on waits for it), runs app_shutdown on a thread
// of its own while the main loop goes on, with 30 s for a write to end and 60 s in all (below
// a session manager's kill), then asks the shell to exit with the code (and notes in poll.log
// when it was not waited for to its end). Only the first call acts: a later one neither
// restarts nor lengthens the wait.
void app_quit(int code);

// Replaces app_quit's two waits (tests).
void quit_waits_set(std::chrono::milliseconds still, std::chrono::milliseconds total);

// Takes tasks again after app_shutdown and forgets a quit and the program's end (tests).
void app_resume();

}  // namespace tally
