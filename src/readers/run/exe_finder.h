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

}  // namespace tally
