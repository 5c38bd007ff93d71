// Claude Code as a source: the read task that a refresh pass starts for the usual sign-in,
// and the start-up step that hands the pass Claude Code's probes.
#pragma once

#include <filesystem>

namespace tally {

// Reads Claude Code's usage for the usual sign-in, holding the command-line permit for the
// run. A good answer goes to the in-memory cache and to last-claude.json in data_dir, clears
// the error and the failure count and starts one new pass; a failure is logged, reported,
// counted and kept as the error, and the cached reading stays. The pass has set the read-
// running flag before it started the task; the task clears it as its last step, however it
// ends.
void claude_read_task(std::filesystem::path data_dir);

// Installs Claude Code's sign-in probe and read task as the refresh pass's hooks, and its
// detection (the tool is found) and its reading mapping in the dispatcher table. Called once at
// start-up.
void claude_source_install();

}  // namespace tally
