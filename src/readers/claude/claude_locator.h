// Finding Claude Code's command-line tool. Every Claude Code run and the detection of
// installed tools search again; nothing is cached.
//
// The search is every tool's (tool_exe_find in run/exe_finder.h), with Claude Code's own
// places under the home folder:
//   ~/.local/bin/claude       (the tool's own installer)
//   ~/.claude/local/claude    (its per-user npm copy)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tally {

// The fixed places the search looks at first, in order (tool_exe_candidates).
std::vector<std::string> claude_exe_candidates();

// The whole search above; nothing when the tool is not found.
std::optional<std::string> claude_exe_find();

}  // namespace tally
