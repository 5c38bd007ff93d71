// Finding the Codex command-line tool. The last path found is kept for the life of the
// process and used while it is still a regular file.
//
// The search, first hit wins:
//   1. ~/.local/bin/codex, then <npm global prefix>/bin/codex (see npm_prefix_get), each
//      counting when it exists;
//   2. the absolute folders of PATH, in order: the first regular file "codex" with the
//      execute bit.
// The npm command is a small node program that starts the native tool in its own process
// group, so ending the group ends both.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tally {

// The fixed places of step 1, in order (places under the home folder only with an absolute
// home folder).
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
