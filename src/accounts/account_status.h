// What the program knows at run time about each extra account: its last good answer, its
// failures, and which of its tasks run. The reading tasks, the refresh pass, the account
// commands and the start-now runs share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace tally {

struct AccountStatus {
  std::optional<std::string> error;  // the last failed read's text; none after a success
  std::optional<std::chrono::steady_clock::time_point> error_at;
  uint64_t at = 0;               // ms since the epoch at which `data` was read
  std::optional<json> data;      // the last good answer
  uint32_t fails = 0;            // failed reads since the last success
  bool reading = false;          // a usage read runs
  bool refresh_wanted = false;   // read at the next pass whatever its due time
  bool signin_checking = false;  // a sign-in check runs
  bool seeded = false;           // the pass has loaded the account's cached answer once
  uint8_t signin = 0;            // 0 unknown, 1 signed out, 2 signed in
};

// Entries by account id, ordered bytewise.
using AccountStatusMap = std::map<std::string, AccountStatus>;

// The map with its lock held for the guard's life; hold it only to copy in or out.
class AccountStatusLock {
 public:
  AccountStatusLock();
  AccountStatusMap& map() { return map_; }
  AccountStatusMap* operator->() { return &map_; }

 private:
  std::unique_lock<std::mutex> lock_;
  AccountStatusMap& map_;
};

AccountStatusLock account_status_lock();

// The id's entry in the map (held under its lock); nothing when it has none.
const AccountStatus* account_status_find(const AccountStatusMap& map, std::string_view id);

// Asks for a read of every account at the next pass, whatever its due time (`refresh`).
void account_status_refresh_all();

// Whether a Codex account's error text says it is signed out: "authentication required",
// "not logged in", "login required", "log in required" or "not signed in", in any letter case.
bool signed_out_text_match(std::string_view text);

}  // namespace tally
