#include "accounts/account_status.h"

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

}  // namespace tally
