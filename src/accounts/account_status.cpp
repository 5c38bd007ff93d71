/*
 * Keeps one process-wide map of account status entries behind one mutex; callers reach the map
 * through AccountStatusLock, which is built on both, and signed_out_text_match reads an error text
 * as signed out, ignoring case.
 */
#include "accounts/account_status.h"

#include "util/regex.h"

namespace tally {

namespace {

std::mutex& status_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

AccountStatusMap& status_map() {
  static auto* map = new AccountStatusMap();
  return *map;
}

}  // namespace

AccountStatusLock::AccountStatusLock() : lock_(status_mutex()), map_(status_map()) {}

AccountStatusLock account_status_lock() { return AccountStatusLock(); }

// The pointer aims into the map, so use it only while the lock that gave the map is held.
const AccountStatus* account_status_find(const AccountStatusMap& map, std::string_view id) {
  auto it = map.find(std::string(id));
  return it == map.end() ? nullptr : &it->second;
}

void account_status_refresh_all() {
  auto status = account_status_lock();
  for (auto& [id, entry] : status.map()) entry.refresh_wanted = true;
}

bool signed_out_text_match(std::string_view text) {
  static const auto pattern =
      Regex::compile("(?i)authentication required|not logged in|log ?in required|not signed in");
  return pattern->search(text);
}

}  // namespace tally
