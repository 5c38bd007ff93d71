/*
 * Finds the Codex executable and keeps the last hit in one process-wide cache guarded by a single
 * mutex. codex_exe_find tries the cache first, searches on a miss and stores only a hit, while
 * codex_installed reads the same cache but never writes it.
 */
#include "readers/codex/codex_locator.h"

#include <filesystem>
#include <mutex>

#include "run/exe_finder.h"

namespace tally {

namespace {

std::mutex g_cache_mutex;
std::optional<std::string>& cached_path() {
  // Heap-allocated and never deleted, so the cached value is never destroyed during static
  // teardown.
  static auto* path = new std::optional<std::string>();
  return *path;
}

bool regular_file(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

// The cached path when it is still a regular file. The test runs under the lock: it is one
// stat call.
std::optional<std::string> cached_still_there() {
  std::lock_guard lock(g_cache_mutex);
  if (cached_path() && regular_file(*cached_path())) return cached_path();
  return std::nullopt;
}

ToolPlaces codex_places() { return {{"/.local/bin/codex"}, {"codex"}}; }

std::optional<std::string> codex_search() { return tool_exe_find(codex_places()); }

}  // namespace

std::vector<std::string> codex_exe_candidates() { return tool_exe_candidates(codex_places()); }

std::optional<std::string> codex_exe_find() {
  if (auto cached = cached_still_there()) return cached;
  // The search runs outside the lock, so two threads may both search; the later hit is the one
  // kept.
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
