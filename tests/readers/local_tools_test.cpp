// Grok, Kiro and JetBrains AI as the program installs them: found, read and shown by a real
// refresh pass, with the fake tools and a quota file made here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/cards.h"
#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "run/process_test_support.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// The source-table rows these tests cover; TearDown waits on the reads of each one.
constexpr std::size_t kLocalTools[] = {kGrok, kKiro, kJetBrains};

class LocalTools : public testing::Test {
 protected:
  // HOME, TMPDIR and PATH point into the temporary home and the fixtures, so each tool is found
  // only through its fake or the quota file made here.
  void SetUp() override {
    fs::create_directories(home() / "tmp");
    env_->set("HOME", home().string());
    env_->set("TMPDIR", (home() / "tmp").string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    const fs::path options = home() / ".config/JetBrains/IntelliJIdea2025.1/options";
    fs::create_directories(options);
    quota_file_ = options / "AIAssistantQuotaManager2.xml";
    // The quota is JSON escaped inside an XML attribute: current 2500000 of maximum 10000000.
    std::ofstream(quota_file_) << "<application><component name=\"AIAssistantQuotaManager2\">"
                                  "<option name=\"quotaInfo\" value=\"{&quot;current&quot;:2500000,"
                                  "&quot;maximum&quot;:10000000}\"/></component></application>";
    // The shared state, the pass counter and the detection cache are cleared before the sources
    // are installed, so nothing from an earlier test is reused.
    shared_state_reset();
    refresh_flags().pass_counter = 0;
    detection_cache_lock().flags.reset();
    sources_.install();
    claude_hooks_set({});  // Claude Code has a fake of its own on the PATH: not read here
    sink_ = std::make_shared<test::RecordingSink>();
    event_sink_set(sink_);
  }
  // Refresh work can outlive the test body. TearDown waits until the pass and every in-flight read
  // of the three rows have ended before it unhooks the sink and clears the state.
  void TearDown() override {
    EXPECT_TRUE(test::eventually([] {
      if (refresh_flags().running) return false;
      for (std::size_t row : kLocalTools) {
        if (source_read_cell(row).in_flight) return false;
      }
      return true;
    }));
    event_sink_set(nullptr);
    shared_state_reset();
  }
  fs::path home() const { return tmp_.path() / "home"; }

  test::TempDir tmp_;
  fs::path quota_file_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
  // Inside the fake agent's billing week.
  ScopedClock clock_{std::make_shared<FakeClock>(1749081600000)};  // 2025-06-05T00:00:00Z
  test::SavedSources sources_;
  std::shared_ptr<test::RecordingSink> sink_;
};

// Each row must have detect, prerequisite and read set before they are called. The Grok card's id
// is "g" while its snapshot key is "grok".
TEST_F(LocalTools, FoundReadAndShownThenMissing) {
  for (std::size_t row : kLocalTools) {
    const SourceEntry entry = source_entry(row);
    ASSERT_TRUE(entry.detect && entry.prerequisite && entry.read) << row;
    EXPECT_TRUE(entry.detect()) << row;
    EXPECT_EQ(entry.prerequisite({}).kind, Prerequisite::Kind::ready) << row;
  }
  sources_refresh();
  ASSERT_FALSE(sink_->snapshots().empty());
  json snap = sink_->snapshots().back();
  EXPECT_EQ(snap["grok"]["usedPercent"], 64.5);
  const std::pair<const char*, const char*> shown[] = {
      {"g", "g:w"}, {"kiro", "kiro:credits"}, {"jetbrains", "jetbrains:monthly"}};
  for (const auto& [id, window] : shown) {
    const json& card = test::snapshot_card(snap, id);
    EXPECT_EQ(card["state"], "ok") << card.dump();
    EXPECT_EQ(card["detected"], true) << id;
    ASSERT_FALSE(card["reading"]["windows"].empty()) << card.dump();
    EXPECT_EQ(card["reading"]["windows"][0]["id"], window);
  }
  // 2500000 used of 10000000 is 25%, which leaves 75.
  EXPECT_EQ(test::snapshot_card(snap, "jetbrains")["reading"]["windows"][0]["leftPct"], 75);

  // The tools go away: the next detection and prerequisites say so.
  env_->set("PATH", "/usr/bin:/bin");
  // Without the quota file, JetBrains AI is no longer detected, just as the other two disappear
  // once their fakes leave the PATH.
  fs::remove(quota_file_);
  for (std::size_t row : kLocalTools) EXPECT_FALSE(source_entry(row).detect()) << row;
  // The cache is cleared so the next pass detects again instead of reusing the flags from the
  // first pass.
  detection_cache_lock().flags.reset();
  sources_refresh();
  snap = sink_->snapshots().back();
  const std::pair<const char*, const char*> missing[] = {
      {"g", "Grok CLI is not installed"},
      {"kiro", "Kiro CLI is not installed"},
      {"jetbrains", "JetBrains AI is not installed"}};
  for (const auto& [id, error] : missing) {
    const json& card = test::snapshot_card(snap, id);
    EXPECT_EQ(card["state"], "not_detected") << card.dump();
    EXPECT_EQ(card["error"], error) << card.dump();
  }
}

}  // namespace
}  // namespace tally
