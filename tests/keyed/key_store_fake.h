// An in-memory secret store for the key commands' tests: items by (service, user), counts
// of the calls, and a switch that makes the store refuse as one that is not running would.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "keyed/keystore.h"
#include "platform/secrets.h"

namespace tally::test {

class KeyStoreFake final : public platform::SecretStore {
 public:
  KeyStoreFake() {
    keystore_cache_reset();
    platform::secret_store_set(this);
  }
  ~KeyStoreFake() override {
    platform::secret_store_set(nullptr);
    keystore_cache_reset();
  }
  KeyStoreFake(const KeyStoreFake&) = delete;
  KeyStoreFake& operator=(const KeyStoreFake&) = delete;

  platform::SecretLookup lookup(std::string_view service, std::string_view user) override {
    if (unavailable) return {platform::SecretStatus::unavailable, {}};
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(service), std::string(user)});
    if (it == items_.end()) return {platform::SecretStatus::missing, {}};
    return {platform::SecretStatus::done, it->second};
  }
  platform::SecretStatus store(std::string_view service, std::string_view user,
                               std::string_view secret) override {
    ++stores;
    if (unavailable) return platform::SecretStatus::unavailable;
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(user)}] = std::string(secret);
    return platform::SecretStatus::done;
  }
  platform::SecretStatus clear(std::string_view service, std::string_view user) override {
    if (unavailable) return platform::SecretStatus::unavailable;
    std::lock_guard lock(mutex_);
    return items_.erase({std::string(service), std::string(user)}) > 0
               ? platform::SecretStatus::done
               : platform::SecretStatus::missing;
  }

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

  std::atomic<bool> unavailable{false};
  std::atomic<int> stores{0};

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace tally::test
