// Reading Kiro's credits: one run of its command-line tool's usage screen (two when the tool
// does not know the `--v2` flag), parsed by kiro_usage_parse.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "util/outcome.h"

namespace tally {

inline constexpr std::chrono::milliseconds kKiroRunDeadline{30000};

// The tool's path: ~/.local/bin/kiro-cli when it exists, else the first executable
// "kiro-cli" on the PATH; nothing when neither is there.
std::optional<std::string> kiro_exe_find();

// Runs `kiro-cli chat --no-interactive /usage --v2` (NO_COLOR=1, TERM=xterm-256color) with a
// deadline per run, once more without `--v2` when the tool rejects it, and parses what it
// printed; the exit code decides nothing. Errors: "Kiro CLI is not installed", the runner's
// "kiro: could not start", "kiro: could not run", "kiro timed out", and those of
// kiro_usage_parse. Callers hold the command-line permit around it.
Outcome kiro_read(std::chrono::milliseconds deadline = kKiroRunDeadline);

}  // namespace tally
