// The Manus key commands as the pages call them: a pasted key is tested against the loopback
// fake of the Manus API before it is stored, only its mask ever comes back, and a change
// starts the source afresh.
#include <gtest/gtest.h>

#include "core/cards.h"
#include "readers/manus/manus_source.h"
#include "run/keystore.h"
#include "shell/commands_test_support.h"
#include "support/installed_sources.h"
#include "support/manus_fake.h"
#include "support/memory_secret_store.h"

namespace tally {
namespace {

using test::call;

class ManusKeyCommands : public test::BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    manus_source_install();  // Manus's entry and the request that tests its keys
  }
  void TearDown() override {
    passes_settle();  // the passes the saves started, while they still run as demo passes
    BodyTest::TearDown();
  }
  std::optional<std::string> stored() { return store_.item(credential_target(kSlotManus)); }
  std::string state() {
    test::Answer a = call("manus_key_state");
    EXPECT_TRUE(a.ok) << a.text;
    return a.text;
  }
  bool detected() {
    auto guard = detection_cache_lock();
    return guard.flags && (*guard.flags)[kManus];
  }

  test::SavedSources sources_;  // puts the entries back afterwards
  test::MemorySecretStore store_;
  test::ManusFake fake_;
};

TEST_F(ManusKeyCommands, ASavedKeyIsTrimmedTestedStoredAndShownOnlyMasked) {
  EXPECT_EQ(state(), R"({"set":false,"masked":null})");
  fake_.answer(200, R"({"total_credits":10})");
  test::Answer saved = call("manus_key_save", {{"key", " \tmk-0123456789\r\n"}});
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(saved.value(), "\u2022\u2022\u2022\u20226789");
  ASSERT_EQ(fake_.seen().size(), 1u);
  EXPECT_EQ(fake_.seen()[0].key, "mk-0123456789");
  EXPECT_EQ(stored(), "mk-0123456789");
  EXPECT_EQ(state(), R"({"set":true,"masked":"••••6789"})");
  EXPECT_TRUE(detected());
  EXPECT_TRUE(passes_reach(1));
}

TEST_F(ManusKeyCommands, OnlyAKeyTheApiTakesReplacesTheStoredOne) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* key;
    const char* error;  // nullptr: saved
    std::size_t requests;
  };
  const Case cases[] = {
      {"white space inside", 200, R"({"total_credits":1})", "mk 1", "Manus key looks wrong", 0},
      {"empty after trimming", 200, R"({"total_credits":1})", " \n", "Manus key looks wrong", 0},
      {"rejected", 401, "{}", "mk-2", "Manus key not accepted", 1},
      {"a server error", 503, "<html>", "mk-3", "manus: HTTP 503", 1},
      {"an answer of unknown shape still shows the key was taken", 200, R"({"usage":{}})", "mk-4",
       nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.put(credential_target(kSlotManus), "mk-before");
    keystore_cache_reset();
    const std::size_t before = fake_.seen().size();
    fake_.answer(c.status, c.body);
    test::Answer saved = call("manus_key_save", {{"key", c.key}});
    EXPECT_EQ(fake_.seen().size() - before, c.requests);
    if (c.error != nullptr) {
      EXPECT_FALSE(saved.ok);
      EXPECT_EQ(saved.text, c.error);
      EXPECT_EQ(stored(), "mk-before");
    } else {
      EXPECT_TRUE(saved.ok) << saved.text;
      EXPECT_EQ(stored(), c.key);
    }
  }
}

TEST_F(ManusKeyCommands, RemovalLeavesNoKeyAndSucceedsWhenThereWasNone) {
  store_.put(credential_target(kSlotManus), "mk-stored-123");
  EXPECT_EQ(state(), R"({"set":true,"masked":"••••-123"})");
  test::Answer removed = call("manus_key_remove");
  ASSERT_TRUE(removed.ok) << removed.text;
  EXPECT_TRUE(removed.value().is_null());
  EXPECT_FALSE(stored());
  EXPECT_EQ(state(), R"({"set":false,"masked":null})");
  EXPECT_FALSE(detected());
  removed = call("manus_key_remove");
  EXPECT_TRUE(removed.ok) << removed.text;
  EXPECT_TRUE(passes_reach(2));
}

}  // namespace
}  // namespace tally
