// An in-memory secret store in place of the desktop's, for tests that need keys stored (the
// credential store itself is tested against a real keyring). Put in place for the life of the
// guard, with the credential cache emptied before and after.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "keyed/keystore.h"
#include "platform/secrets.h"

namespace tally::test {

class MemorySecretStore final : public platform::SecretStore {
 public:
  MemorySecretStore() {
    keystore_cache_reset();
    platform::secret_store_set(this);
  }
  ~MemorySecretStore() override {
    keystore_cache_reset();
    platform::secret_store_set(nullptr);
  }
  MemorySecretStore(const MemorySecretStore&) = delete;
  MemorySecretStore& operator=(const MemorySecretStore&) = delete;

  platform::SecretLookup lookup(std::string_view service, std::string_view user) override {
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(service), std::string(user)});
    if (it == items_.end()) return {platform::SecretStatus::missing, {}};
    return {platform::SecretStatus::done, it->second};
  }
  platform::SecretStatus store(std::string_view service, std::string_view user,
                               std::string_view secret) override {
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(user)}] = std::string(secret);
    return platform::SecretStatus::done;
  }
  platform::SecretStatus clear(std::string_view service, std::string_view user) override {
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

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace tally::test
