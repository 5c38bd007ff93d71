// The key commands over the real credential store (an in-memory secret store at the platform
// seam), the real refresh passes and the loopback fake of the providers.
#include "keyed/key_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "keyed/key_hosts.h"
#include "keyed/keyed_request.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/memory_secret_store.h"
#include "support/provider_fake.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using test::ProviderFake;
using Strings = std::vector<std::string>;

constexpr const char* kKimiOk = R"({"code":0,"data":{"available_balance":4.5}})";
constexpr const char* kDeepSeekOk = R"({"balance_infos":[{"currency":"USD","total_balance":3}]})";

class KeyCommands : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.ready());
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    env_ = std::make_unique<ScopedEnv>(e);
    shared_state_reset();
    refresh_flags().pass_counter = 0;
    detection_cache_lock().flags.reset();
    sources_.install();
    claude_hooks_set({});
    keyed_test_base_set(fake_.base());
    keyed_test_trust_set(fake_.trust_file());
  }
  void TearDown() override {
    // The passes a save or a removal started, and their reads, end before the next test;
    // one not yet begun is dropped.
    EXPECT_TRUE(worker_pool().stop(30s)) << "a pass or a read still runs";
    worker_pool().resume();
    keyed_test_base_set({});
    keyed_test_trust_set({});
    shared_state_reset();
  }
  // Waits until a pass after the first `passes` has run and every read has ended.
  [[nodiscard]] static bool settle(uint32_t passes) {
    return test::eventually([passes] {
      if (refresh_flags().pass_counter <= passes || refresh_flags().running) return false;
      for (std::size_t i = 0; i < kSourceCount; ++i) {
        if (source_read_cell(i).in_flight) return false;
      }
      return true;
    });
  }
  json hosts() { return key_hosts_read(data_dir_get()); }
  static uint64_t epoch_of(std::size_t row) { return source_slot_lock(row).slot.epoch; }

  test::TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  test::SavedSources sources_;
  test::MemorySecretStore store_;
  ProviderFake fake_;
};

TEST_F(KeyCommands, SavedKeyIsTrimmedTestedStoredAndRead) {
  fake_.script("kimi/intl", 401, "{}");
  fake_.script("kimi/cn", {200, kKimiOk, ProviderFake::Mode::answer, "kimi-key-123"});
  key_hosts_set(data_dir_get(), "kimi", "intl");
  const uint32_t passes = refresh_flags().pass_counter;
  Outcome saved = source_key_save("kimi", "  kimi-key-123\n");
  ASSERT_TRUE(saved.value) << saved.error;
  EXPECT_EQ(*saved.value, "\u2022\u2022\u2022\u2022-123");
  EXPECT_EQ(store_.item(credential_target(kSlotKimi)), "kimi-key-123");
  EXPECT_EQ(hosts(), json::parse(R"({"kimi":"cn"})"));
  EXPECT_EQ(keystore_state(kSlotKimi), 1);
  ASSERT_TRUE(settle(passes));
  // The live test tried both regions (the remembered one is not consulted); the pass the
  // save started read the new key from the region that took it.
  EXPECT_EQ(fake_.sources_seen(), (Strings{"kimi/intl", "kimi/cn", "kimi/cn"}));
  auto slot = source_slot_read(kKimi, now_ms());
  ASSERT_TRUE(slot.value);
  EXPECT_EQ(slot.value->at("currency"), "CNY");
  ASSERT_TRUE(detection_cache_lock().flags);
  EXPECT_TRUE((*detection_cache_lock().flags)[kKimi]);
}

TEST_F(KeyCommands, RefusedKeysChangeNothing) {
  fake_.script("deepseek/intl", 401, "{}");
  fake_.script("openai/intl", 200, R"({"data":[]})");
  key_hosts_set(data_dir_get(), "deepseek", "intl");
  struct Case {
    const char* id;
    const char* key;
    const char* error;
    std::size_t requests;
  };
  const Case cases[] = {
      {"nothing", "k", "unknown source", 0},
      {"codex", "k", "this source has no key", 0},
      {"deepseek", "sk 123", "DeepSeek key looks wrong", 0},
      {"deepseek", " \t\n", "DeepSeek key looks wrong", 0},
      {"openai", "sk-proj-123", "OpenAI key is not an admin key", 0},
      {"deepseek", "sk-123", "DeepSeek key not accepted", 1},
  };
  for (const auto& c : cases) {
    fake_.clear();
    const uint64_t epoch = epoch_of(kDeepSeek);
    EXPECT_EQ(source_key_save(c.id, c.key).error, c.error) << c.key;
    EXPECT_EQ(fake_.seen().size(), c.requests) << c.key;
    EXPECT_EQ(epoch_of(kDeepSeek), epoch) << "the slot stays as it was";
  }
  EXPECT_EQ(store_.stores, 0);
  EXPECT_EQ(hosts(), json::parse(R"({"deepseek":"intl"})"));
}

TEST_F(KeyCommands, StoreThatRefusesLeavesEverythingAsItWas) {
  fake_.script("deepseek/intl", 200, kDeepSeekOk);
  key_hosts_set(data_dir_get(), "deepseek", "intl");
  store_.unavailable = true;
  const uint64_t epoch = epoch_of(kDeepSeek);
  EXPECT_EQ(source_key_save("deepseek", "sk-123").error, "DeepSeek key store unavailable");
  EXPECT_EQ(source_key_remove("deepseek"), "DeepSeek key store unavailable");
  EXPECT_EQ(hosts(), json::parse(R"({"deepseek":"intl"})"));
  EXPECT_EQ(epoch_of(kDeepSeek), epoch);
}

TEST_F(KeyCommands, AnswerOfUnknownShapeTakesTheKeyAndDropsAStaleRegion) {
  fake_.script("deepseek/intl", 200, R"({"balance":1})");
  key_hosts_set(data_dir_get(), "deepseek", "intl");
  const uint32_t passes = refresh_flags().pass_counter;
  ASSERT_TRUE(source_key_save("deepseek", "sk-1234567").value);
  EXPECT_EQ(store_.item(credential_target(kSlotDeepSeek)), "sk-1234567");
  EXPECT_EQ(hosts(), json::object());
  ASSERT_TRUE(settle(passes));
  EXPECT_EQ(source_slot_read(kDeepSeek, now_ms()).error,
            "deepseek: unexpected answer, fields balance");
}

TEST_F(KeyCommands, StateShowsOnlyTheMask) {
  store_.put(credential_target(kSlotManus), "manus-key-\u0436\u0437\u0438\u0439");
  auto manus = source_key_state("m");
  EXPECT_EQ(key_state_json(manus.state),
            "{\"set\":true,\"masked\":\"\u2022\u2022\u2022\u2022\u0436\u0437\u0438\u0439\"}");
  EXPECT_EQ(key_state_json(source_key_state("openrouter").state), R"({"set":false,"masked":null})");
  EXPECT_EQ(source_key_state("codex").error, "this source has no key");
  EXPECT_EQ(source_key_state("nothing").error, "unknown source");
}

TEST_F(KeyCommands, RemovalDeletesTheKeyAndStartsTheSourceAfresh) {
  store_.put(credential_target(kSlotMiniMax), "mm-key-0001");
  key_hosts_set(data_dir_get(), "minimax", "cn");
  key_hosts_set(data_dir_get(), "kimi", "cn");
  const uint32_t passes = refresh_flags().pass_counter;
  const uint64_t minimax_epoch = epoch_of(kMiniMax), openrouter_epoch = epoch_of(kOpenRouter);
  EXPECT_EQ(source_key_remove("minimax"), std::nullopt);
  EXPECT_EQ(store_.item(credential_target(kSlotMiniMax)), std::nullopt);
  EXPECT_EQ(hosts(), json::parse(R"({"kimi":"cn"})"));
  EXPECT_GT(epoch_of(kMiniMax), minimax_epoch);
  // A key never stored is removed all the same.
  EXPECT_EQ(source_key_remove("openrouter"), std::nullopt);
  EXPECT_GT(epoch_of(kOpenRouter), openrouter_epoch);
  EXPECT_TRUE(test::eventually([&] { return refresh_flags().pass_counter > passes; }));
}

// A read that took the old key and ends after a new key was saved: its rejection is dropped
// and the new key is read.
TEST_F(KeyCommands, ReadOfTheOldKeyCannotRejectTheNewOne) {
  fake_.script("deepseek/intl", {200, kDeepSeekOk, ProviderFake::Mode::answer, "new-key-2"});
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  SourceEntry entry = source_entry(kDeepSeek);
  auto real_read = entry.read;
  entry.read = [&, real_read](const std::optional<std::string>& key,
                              const std::filesystem::path& dir) {
    if (key == "old-key-1") {
      std::unique_lock lock(m);
      cv.wait_for(lock, 10s, [&] { return go; });
    }
    return real_read(key, dir);
  };
  ScopedSourceEntry held(kDeepSeek, entry);
  store_.put(credential_target(kSlotDeepSeek), "old-key-1");
  sources_refresh_spawn();
  ASSERT_TRUE(test::eventually([] { return source_read_cell(kDeepSeek).in_flight.load(); }));

  ASSERT_TRUE(source_key_save("deepseek", "new-key-2").value);
  {
    std::lock_guard lock(m);
    go = true;
  }
  cv.notify_all();
  EXPECT_TRUE(test::eventually([] {
    auto slot = source_slot_lock(kDeepSeek);
    return slot.slot.value.has_value();
  }));
  auto slot = source_slot_lock(kDeepSeek);
  EXPECT_FALSE(slot.slot.error);
  EXPECT_FALSE(slot.slot.auth);
}

TEST_F(KeyCommands, ServerThatEchoesTheKeyCannotShowIt) {
  // Longer than the 40 characters an error code is cut to: the text holds only a piece of it.
  const std::string key = "sk-echo-7f3a9c2e5b8d4a1f6e0c9b7a7f3a9c2e5b8d4a1f6e0c9b7a";
  fake_.script("deepseek/intl", 400, R"({"error":{"code":")" + key + R"("}})");
  EXPECT_EQ(source_key_save("deepseek", key).error, "deepseek: HTTP 400 <key>");
  fake_.script("deepseek/intl", 400, R"({"error":{"code":"quota_exceeded"}})");
  EXPECT_EQ(source_key_save("deepseek", key).error, "deepseek: HTTP 400 quota_exceeded");
  EXPECT_EQ(store_.stores, 0);
}

TEST(KeyMask, CountsCharactersNotBytes) {
  const std::pair<const char*, const char*> cases[] = {
      {"12345678", "\u2022\u2022\u2022\u2022"},
      {"123456789", "\u2022\u2022\u2022\u20226789"},
      {"k", "\u2022\u2022\u2022\u2022"},
      // Eight characters in more than eight bytes show nothing of the key.
      {"ab\u0436\u0437\u0438\u0439cd", "\u2022\u2022\u2022\u2022"},
      {"abcde\u0436\u0437\u0438\u0439", "\u2022\u2022\u2022\u2022\u0436\u0437\u0438\u0439"},
  };
  for (const auto& [key, mask] : cases) EXPECT_EQ(key_mask(key), mask) << key;
}

}  // namespace
}  // namespace tally
