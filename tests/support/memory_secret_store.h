// An in-memory secret store in place of the desktop's, for tests that need keys stored or the
// store failing (the credential store itself is tested against a real keyring). Put in place
// for the life of the object, with the credential cache emptied before and after.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/secrets.h"
#include "run/keystore.h"

namespace tally::test {

class MemorySecretStore final : public platform::SecretStore {
 public:
  MemorySecretStore() {
    keystore_cache_reset();
    platform::secret_store_set(this);
  }
  ~MemorySecretStore() override {
    platform::secret_store_set(nullptr);
    keystore_cache_reset();
  }
  MemorySecretStore(const MemorySecretStore&) = delete;
  MemorySecretStore& operator=(const MemorySecretStore&) = delete;

  platform::SecretLookup lookup(std::string_view service, std::string_view user) override {
    ++lookups;
    if (unavailable) return {platform::SecretStatus::unavailable, {}};
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(service), std::string(user)});
    if (it == items_.end()) return {platform::SecretStatus::missing, {}};
    return {platform::SecretStatus::done, it->second};
  }
  platform::SecretStatus store(std::string_view service, std::string_view user,
                               std::string_view secret) override {
    ++stores;
    if (unavailable || refuse) return platform::SecretStatus::unavailable;
    if (on_store) on_store();
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(user)}] = std::string(secret);
    return platform::SecretStatus::done;
  }
  platform::SecretStatus clear(std::string_view service, std::string_view user) override {
    ++clears;
    if (unavailable || refuse) return platform::SecretStatus::unavailable;
    if (on_clear) on_clear();
    std::lock_guard lock(mutex_);
    return items_.erase({std::string(service), std::string(user)}) > 0
               ? platform::SecretStatus::done
               : platform::SecretStatus::missing;
  }

  // Puts an item in the store behind the cache's back, as another program would.
  void put(const CredentialTarget& target, std::string secret) {
    std::lock_guard lock(mutex_);
    items_[{std::string(target.service), std::string(target.user)}] = std::move(secret);
  }
  std::optional<std::string> item(const CredentialTarget& target) {
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(target.service), std::string(target.user)});
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }

  std::atomic<int> lookups{0};
  std::atomic<int> stores{0};
  std::atomic<int> clears{0};
  std::atomic<bool> unavailable{false};  // every call answers as a store not running would
  std::atomic<bool> refuse{false};       // writes and removals fail
  // Run inside each write, and each removal, before the item lands or goes (set before the
  // store is in use).
  std::function<void()> on_store;
  std::function<void()> on_clear;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace tally::test
