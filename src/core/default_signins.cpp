/*
 * Holds the two default sign-in records and their mutex as never-freed statics, reachable only
 * through a guard that locks on construction, plus the extra-accounts flag.
 */
#include "core/default_signins.h"

namespace tally {

namespace {

std::mutex& signins_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

DefaultSignins& signins() {
  static auto* records = new DefaultSignins();
  return *records;
}

}  // namespace

DefaultSigninsLock::DefaultSigninsLock() : lock_(signins_mutex()), records_(signins()) {}

DefaultSigninsLock default_signins_lock() { return DefaultSigninsLock(); }

std::atomic<bool>& accounts_enabled_flag() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

}  // namespace tally
