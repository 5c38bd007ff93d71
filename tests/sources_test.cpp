#include "sources.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/reading_builder.h"
#include "core/refresh.h"
#include "core/source_table.h"
#include "keyed/copilot/copilot_reading.h"
#include "readers/antigravity/antigravity_reading.h"
#include "readers/claude/claude_reading.h"
#include "readers/codex/codex_reading.h"
#include "readers/grok/grok_reading.h"
#include "readers/jetbrains/jetbrains_reading.h"
#include "readers/kiro/kiro_reading.h"
#include "readers/manus/manus_reading.h"
#include "support/installed_sources.h"
#include "support/reading_json.h"

namespace tally {
namespace {

// 2025-03-15T12:00:00Z: the middle of a month in every time zone.
constexpr double kMidMonth = 1742040000000;

// Every entry and the pass's hooks as they were before the test installs the sources.
class SourcesInstall : public testing::Test {
 protected:
  static json card_reading(std::string_view id, std::string_view answer, double now) {
    const auto reading = reading_build(id, test::answer_parse(answer), now);
    if (!reading) return "none";
    return test::reading_json(*reading);
  }

  test::SavedSources saved_;
};

// The ids and names are keys of settings, caches, poll-log words and the pages' cards.
TEST_F(SourcesInstall, EachInstallNamesItsOwnRow) {
  sources_install();
  const std::pair<const char*, const char*> rows[kSourceCount] = {
      {"m", "manus"},
      {"a", "antigravity"},
      {"x", "codex"},
      {"c", "claude"},
      {"g", "grok"},
      {"openrouter", "openrouter"},
      {"deepseek", "deepseek"},
      {"kimi", "kimi"},
      {"minimax", "minimax"},
      {"openai", "openai"},
      {"anthropic", "anthropic"},
      {"copilot", "copilot"},
      {"kiro", "kiro"},
      {"jetbrains", "jetbrains"},
  };
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    EXPECT_EQ(source_table()[i].id, rows[i].first) << i;
    EXPECT_EQ(source_table()[i].name, rows[i].second) << i;
  }
}

TEST_F(SourcesInstall, EachEntryCarriesItsOwnSchedule) {
  using std::chrono::seconds;
  sources_install();
  // Antigravity, Codex and Claude Code have schedules of their own, never the slot rules.
  for (auto i : {kAntigravity, kCodex, kClaude}) {
    EXPECT_TRUE(source_entry(i).retry.empty());
    EXPECT_EQ(source_entry(i).interval, 0u);
  }
  EXPECT_TRUE(source_entry(kClaude).cli);
  EXPECT_EQ(source_entry(kClaude).wait, seconds(0));
  EXPECT_EQ(source_entry(kManus).interval, 270000u);
  const auto manus_retry = source_entry(kManus).retry;
  EXPECT_EQ(std::vector<uint64_t>(manus_retry.begin(), manus_retry.end()),
            (std::vector<uint64_t>{60000, 120000}));
  EXPECT_EQ(source_entry(kKiro).retry.size(), 1u);
  EXPECT_EQ(source_entry(kJetBrains).wait, seconds(2));
  EXPECT_EQ(source_entry(kJetBrains).interval, 60000u);
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    EXPECT_NE(source_entry(i).kind, SourceKind::oauth_device);
  }
}

TEST_F(SourcesInstall, EachRowGetsItsOwnReadingMapping) {
  sources_install();
  struct Case {
    const char* id;
    SourceReading (*mapping)(const json&, double);
    const char* answer;
  };
  const Case cases[] = {
      {"c", claude_reading_build, R"({"fiveHour":{"used_percentage":30}})"},
      {"x", codex_reading_build,
       R"({"rateLimits":{"primary":{"usedPercent":25,"windowDurationMins":300}}})"},
      {"a", antigravity_reading_build,
       R"({"quotaSummary":{"groups":[{"displayName":"Flash",)"
       R"("buckets":[{"window":"weekly","remainingFraction":1}]}]}})"},
      {"g", grok_reading_build, R"({"period":"weekly","usedPercent":10})"},
      {"m", manus_reading_build, R"({"total_credits":12.5})"},
      {"kiro", kiro_reading_build, R"({"gauge_pct":73})"},
      {"copilot", copilot_reading_build, R"({"month":"2025-03","ai_credits":{"used":1}})"},
      {"jetbrains", jetbrains_reading_build, R"({"left":5,"limit":10})"},
  };
  for (const auto& c : cases) {
    const json expected = test::reading_json(c.mapping(test::answer_parse(c.answer), kMidMonth));
    EXPECT_NE(expected, json::object()) << c.id;
    EXPECT_EQ(card_reading(c.id, c.answer, kMidMonth), expected) << c.id;
  }
}

TEST_F(SourcesInstall, OnlyObjectsAndSourcesWithMappingsHaveReadings) {
  sources_install();
  EXPECT_EQ(card_reading("c", "[1]", kMidMonth), "none");
  EXPECT_EQ(card_reading("x", "\"text\"", kMidMonth), "none");
  EXPECT_EQ(card_reading("jetbrains", "null", kMidMonth), "none");
  EXPECT_EQ(card_reading("unknown", "{}", kMidMonth), "none");
  EXPECT_EQ(card_reading("", "{}", kMidMonth), "none");
  EXPECT_EQ(card_reading("C", "{}", kMidMonth), "none");
  for (const char* id : {"c", "x", "a", "g", "m", "kiro", "copilot", "jetbrains", "openrouter",
                         "deepseek", "kimi", "minimax", "openai", "anthropic"}) {
    EXPECT_EQ(card_reading(id, "{}", kMidMonth), json::object()) << id;
  }
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

// What the refresh command and an opening panel ask of each source once the program's installs
// have run: Grok, Copilot and JetBrains AI are read again on refresh, Kiro only after a failure;
// an opening panel reads a stale Grok, and a stale keyed source that still has a good reading.
TEST_F(SourcesInstall, RefreshAndPanelRulesPerSource) {
  using R = SourceEntry::OnRefresh;
  using P = SourceEntry::OnPanelOpen;
  sources_install();
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    const SourceEntry entry = source_entry(row);
    R refresh = R::nothing;
    if (row == kClaude || row == kGrok || row == kCopilot || row == kJetBrains) refresh = R::force;
    if (row == kKiro) refresh = R::force_after_error;
    P panel = P::nothing;
    if (row == kGrok) panel = P::force_if_stale;
    if (row >= kOpenRouter && row <= kAnthropic) panel = P::force_if_stale_and_signed_in;
    EXPECT_EQ(entry.on_refresh, refresh) << source_table()[row].name;
    EXPECT_EQ(entry.on_panel_open, panel) << source_table()[row].name;
    // Claude Code keeps its reading outside the slots and has checks of its own.
    EXPECT_EQ(static_cast<bool>(entry.read_again), row == kClaude) << source_table()[row].name;
    EXPECT_EQ(static_cast<bool>(entry.panel_open_check), row == kClaude);
    EXPECT_EQ(entry.legacy_visibility_key, row == kGrok ? "grok" : "");
  }
}

// Every source's help links as its install puts them: keys unique, https addresses, found by key.
TEST_F(SourcesInstall, HelpLinksLookUpByKey) {
  sources_install();
  std::set<std::string_view> link_keys;
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    for (const auto& link : source_entry(i).links) {
      EXPECT_TRUE(link_keys.insert(link.key).second) << "duplicate key " << link.key;
      EXPECT_EQ(link.url.substr(0, 8), "https://") << link.key;
    }
  }
  EXPECT_EQ(source_link_find("github-device"), "https://github.com/login/device");
  EXPECT_TRUE(source_link_find("kimi-keys-cn"));
  EXPECT_FALSE(source_link_find("nope"));
  EXPECT_FALSE(source_link_find(""));
}

}  // namespace
}  // namespace tally
