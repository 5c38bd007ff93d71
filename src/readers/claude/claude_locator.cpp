/*
 * Hands the shared tool search Claude Code's two home-relative places and its name; the candidate
 * list and the search rebuild them on every call.
 */
#include "readers/claude/claude_locator.h"

#include "run/exe_finder.h"

namespace tally {

namespace {

ToolPlaces claude_places() { return {{"/.local/bin/claude", "/.claude/local/claude"}, {"claude"}}; }

}  // namespace

std::vector<std::string> claude_exe_candidates() { return tool_exe_candidates(claude_places()); }

std::optional<std::string> claude_exe_find() { return tool_exe_find(claude_places()); }

}  // namespace tally
