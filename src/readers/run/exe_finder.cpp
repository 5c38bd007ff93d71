/*
 * Finds an executable for a reader. Fixed candidate paths are tried first and taken if they exist.
 * After that, each absolute directory on PATH is searched in order for the first listed name that
 * is a regular executable file.
 */
#include "readers/run/exe_finder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "util/env.h"

namespace tally {

// Example: "/usr/bin:\"/opt/x\":bin::" gives /usr/bin and /opt/x; quoted entries are unquoted, and
// relative or empty entries are dropped.
std::vector<std::string> path_dirs_split(std::string_view path_value) {
  std::vector<std::string> dirs;
  std::size_t start = 0;
  // The `<=` lets the loop visit the empty entry after a trailing colon; each pass moves start
  // past a colon or past the end.
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    std::string_view entry = path_value.substr(start, end - start);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
    start = end + 1;
  }
  return dirs;
}

std::optional<std::string> path_dirs_search(const std::string& dir,
                                            const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (name.empty()) continue;
    std::string path = dir;
    // A slash is added only when the directory lacks one.
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    struct stat st {};
    // The path must be a regular file that this process may execute; a directory or a
    // non-executable file with the name is skipped.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> exe_candidates_find(std::vector<std::string> candidates,
                                               const std::vector<std::string>& names) {
  for (auto& candidate : candidates) {
    struct stat st {};
    // A candidate is taken as soon as stat succeeds on it; the PATH search runs only when every
    // candidate misses.
    if (!candidate.empty() && ::stat(candidate.c_str(), &st) == 0) return std::move(candidate);
  }
  auto path = env()->get("PATH");
  // Without PATH there is nothing left to search.
  if (!path) return std::nullopt;
  for (const auto& dir : path_dirs_split(*path)) {
    if (auto hit = path_dirs_search(dir, names)) return hit;
  }
  return std::nullopt;
}

}  // namespace tally
