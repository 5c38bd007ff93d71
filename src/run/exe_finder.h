// Finding a tool's executable. Every tool is searched for the same way (tool_exe_find), first
// hit wins:
//   1. fixed places where the tool's own installers and npm put it: the tool's places under
//      the home folder, then <npm global prefix>/bin/<name> when a prefix is configured, each
//      counting when it exists;
//   2. the absolute folders of PATH, in order: the first regular file of the name with the
//      execute bit;
//   3. the global bin folders of node version managers (nvm, newest node first; fnm; volta;
//      pnpm; bun), for a program started from the desktop without the login shell's PATH;
//   4. /usr/local/bin, then /usr/bin, for a program started with a PATH that leaves them out.
// The per-user places come before PATH because a desktop session's PATH often lacks them;
// the system folders come after it, so a PATH the user chose wins over a system copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// The folders of a PATH value in order: entries split at ":", a pair of double quotes around
// an entry removed. Empty and relative entries are left out: they would resolve against
// whatever the current folder happens to be.
std::vector<std::string> path_dirs_split(std::string_view path_value);

// The first of dir/name, for each name in order, that is a regular file with the execute bit.
std::optional<std::string> path_dirs_search(const std::string& dir,
                                            const std::vector<std::string>& names);

// The first candidate that exists (a folder counts too); otherwise the first hit of
// path_dirs_search over the PATH folders of env(), folder by folder; otherwise nothing.
std::optional<std::string> exe_candidates_find(std::vector<std::string> candidates,
                                               const std::vector<std::string>& names);

// The folders checked last.
inline constexpr const char* kToolSystemDirs[] = {"/usr/local/bin", "/usr/bin"};

// npm's global prefix as configured for the user: NPM_CONFIG_PREFIX, npm_config_prefix, then
// the last "prefix" line of ~/.npmrc ("~/" at its start stands for the home folder). Only an
// absolute folder counts; nothing when none is configured (npm then uses its built-in prefix,
// whose bin folder is /usr/local/bin or /usr/bin).
std::optional<std::string> npm_prefix_get();

// Where one tool is looked for: its own places under the home folder ("/.local/bin/claude",
// relative to the home, in order) and the names of its executable (the first is the one
// under npm's prefix).
struct ToolPlaces {
  std::vector<std::string> home_files;
  std::vector<std::string> names;
};

// The fixed places of step 1, in order. Places under the home folder are left out when there
// is no absolute home folder.
std::vector<std::string> tool_exe_candidates(const ToolPlaces& places);

// The whole search above; nothing when the tool is not found.
std::optional<std::string> tool_exe_find(const ToolPlaces& places);

// The global bin folders of the node version managers a user may have installed tools with,
// for a program that did not get the login shell's PATH (started from the desktop or at
// log-in). In order:
//   nvm    $NVM_DIR (else ~/.nvm)/versions/node/<version>/bin, newest version first
//   fnm    $FNM_DIR (else $XDG_DATA_HOME/fnm, ~/.local/share/fnm, ~/.fnm)
//            /node-versions/<version>/installation/bin, newest version first
//   volta  $VOLTA_HOME (else ~/.volta)/bin
//   pnpm   $PNPM_HOME (else ~/.local/share/pnpm)
//   bun    $BUN_INSTALL (else ~/.bun)/bin
// Only absolute folders that exist are listed; places under the home folder need an absolute
// `home`.
std::vector<std::string> node_manager_bin_dirs(const std::optional<std::string>& home);

// Orders version folder names ("v20.11.1", "18.2.0") newest first by their numbers; names
// that are not versions go last, in name order.
void versions_sort_newest_first(std::vector<std::string>& names);

}  // namespace tally
