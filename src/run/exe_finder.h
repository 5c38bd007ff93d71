// Finding a tool's executable: fixed candidate paths first, then the folders on the PATH.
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
