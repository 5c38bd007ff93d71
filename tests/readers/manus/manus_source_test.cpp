// Manus as the program installs it: found by its stored key, read by a real refresh pass from
// the loopback fake of its API, and shown in the snapshot and on its card.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/manus_fake.h"
#include "support/memory_secret_store.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// Tests the installed Manus source with secrets held in memory and the API answered by the
// loopback fake.
class ManusSource : public testing::Test {
 protected:
  void SetUp() override {
    env_->set("HOME", tmp_.path().string());
    // PATH names only a folder inside the temporary home, so no tool from the real PATH is found.
    env_->set("PATH", (tmp_.path() / "bin").string());
    shared_state_reset();
    refresh_flags().pass_counter = 0;
    detection_cache_lock().flags.reset();
    sources_.install();
    claude_hooks_set({});
    event_sink_set(sink_);
  }
  void TearDown() override {
    EXPECT_TRUE(test::eventually(
        [] { return !refresh_flags().running && !source_read_cell(kManus).in_flight; }));
    event_sink_set(nullptr);
    shared_state_reset();
  }
  // Runs one refresh pass and returns the last snapshot the sink received. This relies on the pass
  // sending at least one snapshot.
  json pass() {
    sources_refresh();
    return sink_->snapshots().back();
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
  ScopedClock clock_{std::make_shared<FakeClock>(1740787200000)};  // 2025-03-01T00:00:00Z
  test::SavedSources sources_;
  test::MemorySecretStore store_;
  test::ManusFake fake_;
  std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
};

TEST_F(ManusSource, WithoutAKeyNothingIsAskedAndTheCardStaysQuiet) {
  json snap = pass();
  EXPECT_TRUE(fake_.seen().empty());
  // Without a key, neither the reading nor the error field is written to the snapshot.
  EXPECT_TRUE(snap["manus"].is_null());
  EXPECT_TRUE(snap["manusError"].is_null());
  EXPECT_EQ(test::snapshot_card(snap, "m")["state"], "not_detected");
}

TEST_F(ManusSource, AStoredKeyIsReadAndShown) {
  store_.put(credential_target(kSlotManus), "mk-stored-1");
  fake_.answer(200, R"({"data":{"totalCredits":900,"refreshCredits":300,
                                 "maxRefreshCredits":300,"refreshInterval":"daily"}})");
  json snap = pass();
  // One pass makes exactly one request, carrying the stored key as it was put.
  ASSERT_EQ(fake_.seen().size(), 1u);
  EXPECT_EQ(fake_.seen()[0].key, "mk-stored-1");
  EXPECT_EQ(snap["manus"]["total_credits"], 900);
  const json& card = test::snapshot_card(snap, "m");
  EXPECT_EQ(card["state"], "ok") << card.dump();
  EXPECT_EQ(card["detected"], true);
  EXPECT_EQ(card["reading"]["windows"][0]["id"], "m:refresh");
  // 300 of 300 refresh credits leaves 100%.
  EXPECT_EQ(card["reading"]["windows"][0]["leftPct"], 100);
}

TEST_F(ManusSource, ARejectedKeyAsksForANewOne) {
  store_.put(credential_target(kSlotManus), "mk-old");
  fake_.answer(403, "{}");
  json snap = pass();
  EXPECT_EQ(snap["manusError"], "Manus key not accepted");
  EXPECT_EQ(test::snapshot_card(snap, "m")["state"], "auth_needed");
  // A rejected key also sets the slot's auth flag, read here under the slot lock.
  auto locked = source_slot_lock(kManus);
  EXPECT_TRUE(locked.slot.auth);
}

TEST_F(ManusSource, AnAnswerOfAnUnknownShapeIsShownButNotReported) {
  const fs::path data = tmp_.path() / "data";
  ASSERT_TRUE(dir_create_all(data, 0700));
  *error_context_lock() = ErrorReportContext{"1.0.37", "linux", "x86_64", "en", data};
  seen_fingerprints_clear();
  store_.put(credential_target(kSlotManus), "mk-stored-1");
  fake_.answer(200, R"({"data":{"credits":"lots"}})");
  json snap = pass();
  // The read must finish before the context is reset, so any report it made would go to this
  // test's folder.
  EXPECT_TRUE(test::eventually([] { return !source_read_cell(kManus).in_flight; }));
  *error_context_lock() = ErrorReportContext{};
  ASSERT_TRUE(snap["manusError"].is_string());
  EXPECT_TRUE(snap["manusError"].get<std::string>().starts_with("manus: unexpected answer"))
      << snap["manusError"];
  // Waits for pending report writes to settle, so a late write cannot be missed by the check that
  // follows.
  ASSERT_TRUE(error_reports_settled());
  EXPECT_FALSE(fs::exists(data / "error-reports.json")) << "a Manus report was recorded";
}

TEST_F(ManusSource, AReplyQuotingTheKeyCannotPutItOnTheCard) {
  const std::string key = "mk-7f3a9c2e5b8d4a1f6e0c9b7a";
  store_.put(credential_target(kSlotManus), key);
  // The server echoes the key as its error code. The shown error must carry the mask "<key>" and
  // no piece of the key.
  fake_.answer(500, R"({"error":{"code":")" + key + R"("}})");
  json snap = pass();
  ASSERT_TRUE(snap["manusError"].is_string());
  const std::string shown = snap["manusError"];
  EXPECT_NE(shown.find("<key>"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("7f3a9c2e"), std::string::npos) << shown;
}

}  // namespace
}  // namespace tally
