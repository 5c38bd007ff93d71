#include "readers/codex/codex_locator.h"

#include <filesystem>
#include <mutex>

#include "readers/claude/claude_locator.h"
#include "run/exe_finder.h"
#include "util/home_dir.h"

namespace tally {

namespace {

std::mutex g_cache_mutex;
std::optional<std::string>& cached_path() {
  static auto* path = new std::optional<std::string>();
  return *path;
}

bool regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The cached path when it is still a regular file. The test runs under the lock: it is one
// stat call.
std::optional<std::string> cached_still_there() {
  std::lock_guard lock(g_cache_mutex);
  if (cached_path() && regular_file(*cached_path())) return cached_path();
  return std::nullopt;
}

std::optional<std::string> codex_search() {
  return exe_candidates_find(codex_exe_candidates(), {"codex"});
}

}  // namespace

std::vector<std::string> codex_exe_candidates() {
  std::vector<std::string> candidates;
  if (auto home = home_dir_get(); home && home->front() == '/') {
    candidates.push_back(*home + "/.local/bin/codex");
  }
  if (auto prefix = npm_prefix_get()) {
    candidates.push_back((*prefix == "/" ? std::string() : *prefix) + "/bin/codex");
  }
  return candidates;
}

std::optional<std::string> codex_exe_find() {
  if (auto cached = cached_still_there()) return cached;
  auto found = codex_search();
  if (found) {
    std::lock_guard lock(g_cache_mutex);
    cached_path() = found;
  }
  return found;
}

void codex_path_cache_clear() {
  std::lock_guard lock(g_cache_mutex);
  cached_path().reset();
}

bool codex_installed() { return cached_still_there() || codex_search(); }

}  // namespace tally
