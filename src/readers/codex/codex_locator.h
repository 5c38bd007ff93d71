// Finding the Codex command-line tool. The last path found is kept for the life of the
// process and used while it is still a regular file.
//
// The search is every tool's (tool_exe_find in run/exe_finder.h), with ~/.local/bin/codex as
// Codex's own place under the home folder.
// The npm command is a small node program that starts the native tool in its own process
// group, so ending the group ends both.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tally {

// The fixed places the search looks at first, in order (tool_exe_candidates).
std::vector<std::string> codex_exe_candidates();

// The cached path while it is a regular file; otherwise the search above, whose hit replaces
// the cached path. Nothing when the tool is not found ("Codex is not installed").
std::optional<std::string> codex_exe_find();

// Empties the cache. The program never does; tests start from an empty cache with it.
void codex_path_cache_clear();

// Whether the tool is there: the cached path while it is a regular file, else the search.
// Never fills the cache.
bool codex_installed();

}  // namespace tally
