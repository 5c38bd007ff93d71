#include "readers/antigravity/antigravity_locator.h"

#include <sys/stat.h>

#include <vector>

#include "run/exe_finder.h"
#include "util/home_dir.h"

namespace tally {

namespace {

// The home folder when it is absolute; a relative one would be read from the current folder.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> agy_exe_find() {
  std::vector<std::string> candidates;
  if (auto home = home_dir_absolute()) {
    candidates.push_back(*home + "/.gemini/bin/agy");
    candidates.push_back(*home + "/.local/bin/agy");
  }
  return exe_candidates_find(std::move(candidates), {"agy"});
}

bool antigravity_installed() {
  if (auto home = home_dir_absolute()) {
    if (exists(*home + "/.antigravity") || exists(*home + "/.gemini/antigravity")) return true;
  }
  return agy_exe_find().has_value();
}

}  // namespace tally
