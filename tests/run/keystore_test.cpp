// The credential store's cache rules, with an in-memory secret store in place of the
// desktop's (tests/gui/keyring_test.cpp runs the same store against a real keyring).
#include "run/keystore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/secrets.h"
#include "support/eventually.h"

namespace tally {
namespace {

using platform::SecretLookup;
using platform::SecretStatus;
using namespace std::chrono_literals;

// Items by (service, user), access counts, a switch that makes every call fail as a store
// that is not running would, and a gate that holds lookups of one service until opened.
class MemoryStore final : public platform::SecretStore {
 public:
  // The lookup is counted before it waits at the gate, so a test can see that a held lookup has
  // begun while it is still blocked.
  SecretLookup lookup(std::string_view service, std::string_view user) override {
    ++lookups;
    {
      std::unique_lock lock(mutex_);
      // Blocks only while the held service equals this one; release() empties it and wakes every
      // waiter.
      gate_.wait(lock, [&] { return held_ != service; });
    }
    // The unavailable switch is checked after the gate, so a held lookup still fails when the
    // switch is on.
    if (unavailable) return {SecretStatus::unavailable, {}};
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(service), std::string(user)});
    if (it == items_.end()) return {SecretStatus::missing, {}};
    return {SecretStatus::done, it->second};
  }
  SecretStatus store(std::string_view service, std::string_view user,
                     std::string_view secret) override {
    // Counted even when the call fails, so tests can see that a save reached the store.
    ++stores;
    if (unavailable) return SecretStatus::unavailable;
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(user)}] = std::string(secret);
    return SecretStatus::done;
  }
  SecretStatus clear(std::string_view service, std::string_view user) override {
    ++clears;
    if (unavailable) return SecretStatus::unavailable;
    std::lock_guard lock(mutex_);
    // Answers missing when there was no item, which lets tests check that removal succeeds either
    // way.
    return items_.erase({std::string(service), std::string(user)}) > 0 ? SecretStatus::done
                                                                       : SecretStatus::missing;
  }

  // put and item reach the items directly, without touching the counters, so that test setup does
  // not change lookup counts.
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
  // Only lookups for this one service wait; lookups for any other service pass straight through.
  void hold(std::string_view service) {
    std::lock_guard lock(mutex_);
    held_ = service;
  }
  // The held service is cleared under the lock and the waiters are woken afterwards; each waiter
  // checks the predicate again before going on.
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    gate_.notify_all();
  }

  // Atomic because reader threads update them while the test reads them without the lock.
  std::atomic<int> lookups{0}, stores{0}, clears{0};
  std::atomic<bool> unavailable{false};

 private:
  std::mutex mutex_;
  std::condition_variable gate_;
  std::string held_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

class KeystoreTest : public testing::Test {
 protected:
  // Each test starts with this store installed and an empty cache, so every slot begins not
  // loaded.
  void SetUp() override {
    platform::secret_store_set(&store_);
    keystore_cache_reset();
  }
  void TearDown() override {
    // Released first so that no reader thread stays blocked at the gate, then the cache is reset,
    // then the store is removed.
    store_.release();
    keystore_cache_reset();
    platform::secret_store_set(nullptr);
  }

  MemoryStore store_;
};

const CredentialTarget& manus() { return credential_target(kSlotManus); }
const CredentialTarget& openrouter() { return credential_target(kSlotOpenRouter); }

// As the tests use them, state 2 means not loaded, 1 means a key is cached and 0 means known to be
// absent. keystore_state is answered from the cache alone, so an item added to the store changes
// nothing and no lookup happens; a slot index past the last one throws.
TEST_F(KeystoreTest, EverySlotStartsNotLoadedAndTheStateNeverAsksTheStore) {
  for (std::size_t slot = 0; slot < kCredentialSlotCount; ++slot) {
    EXPECT_EQ(keystore_state(slot), 2) << slot;
  }
  store_.put(openrouter(), "sk-or-1");
  EXPECT_EQ(keystore_state(kSlotOpenRouter), 2);
  EXPECT_EQ(store_.lookups, 0);
  EXPECT_THROW(credential_target(kCredentialSlotCount), std::out_of_range);
}

TEST_F(KeystoreTest, FirstReadSettlesTheSlotFromWhatTheStoreHolds) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> read;
  };
  // A stored key comes back byte for byte; blank values (ASCII or Unicode spaces), empty values,
  // values that are not UTF-8 and missing items all read as absent.
  const std::vector<Case> cases = {
      {"a key", "sk-live-123", "sk-live-123"},
      {"kept exactly as stored, not trimmed", " sk-live-123\n", " sk-live-123\n"},
      {"three spaces", "   ", std::nullopt},
      {"Unicode white space only", "\xC2\xA0\xE3\x80\x80\t", std::nullopt},
      {"empty", "", std::nullopt},
      {"not UTF-8", "sk-\xFF\xFE", std::nullopt},
      {"no item", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh cache and its own store, so the lookup count starts at zero.
    keystore_cache_reset();
    MemoryStore store;
    platform::secret_store_set(&store);
    if (c.stored) store.put(manus(), *c.stored);

    EXPECT_EQ(keystore_get(manus()), c.read);
    EXPECT_EQ(keystore_state(kSlotManus), c.read ? 1 : 0);
    // The answer stays, whatever the store holds from now on, until a save or removal.
    store.put(manus(), "sk-other");
    EXPECT_EQ(manus_key_read_task(), c.read);
    EXPECT_EQ(store.lookups, 1);
  }
  // Puts the fixture's store back before the last local store is destroyed, so TearDown works with
  // the right store.
  platform::secret_store_set(&store_);
}

TEST_F(KeystoreTest, StoreThatCannotBeAskedYetIsAskedAgainOnTheNextRead) {
  store_.put(openrouter(), "sk-or-1");
  store_.unavailable = true;
  // An unavailable answer does not settle the slot: it stays at 2 and each read asks again, so two
  // reads give two lookups.
  EXPECT_EQ(keystore_get(openrouter()), std::nullopt);
  EXPECT_EQ(keystore_get(openrouter()), std::nullopt);
  EXPECT_EQ(keystore_state(kSlotOpenRouter), 2);
  EXPECT_EQ(store_.lookups, 2);

  store_.unavailable = false;
  // Once the store answers, the slot settles to 1; the next read is served from the cache, so the
  // total stays at three lookups.
  EXPECT_EQ(keystore_get(openrouter()), "sk-or-1");
  EXPECT_EQ(keystore_state(kSlotOpenRouter), 1);
  EXPECT_EQ(keystore_get(openrouter()), "sk-or-1");
  EXPECT_EQ(store_.lookups, 3);
}

TEST_F(KeystoreTest, SaveWritesThroughAndReadsBackFromTheCache) {
  store_.put(manus(), "   ");
  // A blank item settles the slot as absent after a single lookup.
  ASSERT_EQ(keystore_get(manus()), std::nullopt);  // blank: absent until a new key is saved
  const uint64_t before = keystore_epoch(kSlotManus);

  // A save writes through to the store, updates the cache without another lookup, and raises the
  // slot's epoch by exactly one.
  EXPECT_EQ(keystore_set(manus(), "mk-new-key"), std::nullopt);
  EXPECT_EQ(store_.item(manus()), "mk-new-key");
  EXPECT_EQ(keystore_get(manus()), "mk-new-key");
  EXPECT_EQ(keystore_state(kSlotManus), 1);
  EXPECT_EQ(store_.lookups, 1);
  EXPECT_EQ(keystore_epoch(kSlotManus), before + 1);

  // A slot that was never read is settled by the save alone.
  EXPECT_EQ(keystore_set(openrouter(), "sk-or-2"), std::nullopt);
  EXPECT_EQ(keystore_get(openrouter()), "sk-or-2");
  EXPECT_EQ(store_.lookups, 1);
}

TEST_F(KeystoreTest, FailedSaveOrRemovalLeavesTheSlotAsItWas) {
  store_.put(openrouter(), "sk-or-old");
  ASSERT_EQ(keystore_get(openrouter()), "sk-or-old");
  const uint64_t epoch = keystore_epoch(kSlotOpenRouter);
  store_.unavailable = true;

  // Failed saves and removals return an error text that names the slot's own source, and they
  // leave the cached key, the state and the epoch as they were.
  const auto saved = keystore_set(openrouter(), "sk-or-secret-new");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, "OpenRouter key store unavailable");

  const auto removed = keystore_delete(credential_target(kSlotOpenRouter));
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(*removed, "OpenRouter key store unavailable");

  EXPECT_EQ(keystore_get(openrouter()), "sk-or-old");
  EXPECT_EQ(keystore_state(kSlotOpenRouter), 1);
  EXPECT_EQ(keystore_epoch(kSlotOpenRouter), epoch);

  // Every slot names its own source; a slot never loaded stays not loaded.
  const auto kimi = keystore_set(credential_target(kSlotKimi), "sk-kimi");
  ASSERT_TRUE(kimi.has_value());
  EXPECT_EQ(*kimi, "Kimi key store unavailable");
  // A failed save on a slot that was never loaded leaves it at 2, not absent.
  EXPECT_EQ(keystore_state(kSlotKimi), 2);
}

TEST_F(KeystoreTest, RemovalSucceedsWithOrWithoutAnItemAndLeavesTheSlotAbsent) {
  const CredentialTarget& openai = credential_target(kSlotOpenAi);
  store_.put(openai, "sk-admin-1");
  // The first round removes a real item and the second finds none; both succeed, leave state 0,
  // raise the epoch by one, and never look the item up.
  for (int round = 0; round < 2; ++round) {  // the second finds no item
    SCOPED_TRACE(round);
    const uint64_t epoch = keystore_epoch(kSlotOpenAi);
    EXPECT_EQ(keystore_delete(openai), std::nullopt);
    EXPECT_EQ(store_.item(openai), std::nullopt);
    EXPECT_EQ(keystore_state(kSlotOpenAi), 0);
    EXPECT_EQ(keystore_get(openai), std::nullopt);
    EXPECT_EQ(keystore_epoch(kSlotOpenAi), epoch + 1);
  }
  EXPECT_EQ(store_.clears, 2);
  EXPECT_EQ(store_.lookups, 0);
}

TEST_F(KeystoreTest, ReadTakesTheKeyTogetherWithTheEpochItWasSavedUnder) {
  ASSERT_EQ(keystore_set(openrouter(), "sk-or-a"), std::nullopt);
  // keystore_read returns the key together with the epoch it was saved under, so a caller can
  // later tell whether a newer save happened.
  const KeystoreRead first = keystore_read(openrouter());
  ASSERT_EQ(first.secret, "sk-or-a");
  EXPECT_EQ(first.epoch, keystore_epoch(kSlotOpenRouter));

  ASSERT_EQ(keystore_set(openrouter(), "sk-or-b"), std::nullopt);
  const KeystoreRead second = keystore_read(openrouter());
  EXPECT_EQ(second.secret, "sk-or-b");
  EXPECT_NE(second.epoch, first.epoch);
  // Other slots keep their own count.
  const uint64_t kimi = keystore_epoch(kSlotKimi);
  // A save on one slot leaves the epoch of every other slot unchanged.
  ASSERT_EQ(keystore_set(openrouter(), "sk-or-c"), std::nullopt);
  EXPECT_EQ(keystore_epoch(kSlotKimi), kimi);
}

TEST_F(KeystoreTest, FirstReadsOfOneSlotAtOnceAskTheStoreOnce) {
  store_.put(openrouter(), "sk-or-1");
  // Holding the service blocks the first lookup, so all six first reads overlap.
  store_.hold(openrouter().service);
  constexpr int kReaders = 6;
  std::atomic<int> started{0};
  std::vector<std::future<std::optional<std::string>>> reads;
  for (int i = 0; i < kReaders; ++i) {
    reads.push_back(std::async(std::launch::async, [&] {
      ++started;
      return keystore_get(openrouter());
    }));
  }
  // Waits until every reader thread has started and one lookup is blocked at the gate.
  ASSERT_TRUE(test::eventually([&] { return started == kReaders && store_.lookups >= 1; }));
  store_.release();
  for (auto& read : reads) EXPECT_EQ(read.get(), "sk-or-1");
  // All six readers get the key from a single lookup, so the others waited for the first load
  // instead of asking the store themselves.
  EXPECT_EQ(store_.lookups, 1);
}

TEST_F(KeystoreTest, SlowFirstReadOfOneSlotHoldsUpNoOtherSlot) {
  store_.put(openrouter(), "sk-or-1");
  store_.put(manus(), "mk-1");
  store_.hold(openrouter().service);
  auto slow = std::async(std::launch::async, [] { return keystore_get(openrouter()); });
  // The slow slot's lookup is now blocked at the gate.
  ASSERT_TRUE(test::eventually([&] { return store_.lookups == 1; }));

  // Another slot's read and save, and the slow slot's state, answer while the load is held.
  auto other = std::async(std::launch::async, [] {
    auto read = keystore_get(manus());
    auto saved = keystore_set(credential_target(kSlotKimi), "sk-kimi");
    return std::make_pair(read, saved);
  });
  // The ten-second bound turns a read that waits on the held slot into a failure instead of a
  // hang.
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(other.get(),
            std::make_pair(std::optional<std::string>("mk-1"), std::optional<std::string>()));
  // While its load is still held, the slow slot reports not loaded and does not wait for the load.
  EXPECT_EQ(keystore_state(kSlotOpenRouter), 2);

  // Opening the gate lets the held read finish with the stored key.
  store_.release();
  EXPECT_EQ(slow.get(), "sk-or-1");
}

}  // namespace
}  // namespace tally
