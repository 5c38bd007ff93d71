#include "sources.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/account_tasks.h"
#include "accounts/accounts_fixture.h"
#include "core/dispatcher.h"
#include "core/reading_builder.h"
#include "core/refresh.h"
#include "core/source_table.h"
#include "keyed/copilot/copilot_reading.h"
#include "keyed/github/github_test_support.h"
#include "keyed/keyed_request.h"
#include "readers/antigravity/antigravity_reading.h"
#include "readers/claude/claude_read.h"
#include "readers/claude/claude_reading.h"
#include "readers/codex/codex_reading.h"
#include "readers/grok/grok_reading.h"
#include "readers/jetbrains/jetbrains_reading.h"
#include "readers/kiro/kiro_reading.h"
#include "readers/manus/manus_reading.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "support/installed_sources.h"
#include "support/provider_fake.h"
#include "support/reading_json.h"
#include "util/ending.h"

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

// The program's end while a read waits on a tool stand-in that never answers, error reports
// recorded (never sent) in the data folder. The end kills the tool; the read, cut, is no
// failure of the source's.
class EndCutsReads : public test::AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    claude_state().signin = 0;
    *error_context_lock() = ErrorReportContext{"1.2.3", "linux", "x86_64", "en", data_dir()};
  }
  void TearDown() override {
    program_ending_reset();
    *error_context_lock() = ErrorReportContext{};
    AccountsTest::TearDown();
  }
  static std::string kept(const std::optional<std::string>& error, uint32_t fails) {
    return "error=" + error.value_or("none") + " fails=" + std::to_string(fails);
  }
  static std::string slot_kept(std::size_t row) {
    auto locked = source_slot_lock(row);
    return kept(locked.slot.error, locked.slot.fails);
  }
  test::ScopedSecrets secrets_;  // no GitHub tokens: Copilot reads through gh
};

// Every kind of read: Claude Code's own task, the slot rules' reads (a line-talking tool, two
// run to their end, Copilot's through gh, and a keyed provider over HTTPS), Codex's local read
// and an extra account's. Each ends without a poll.log line, an error report counted, or its
// card turned to an error.
TEST_F(EndCutsReads, AReadTheEndCutsLeavesNoFailureBehind) {
  namespace fs = std::filesystem;
  const Account claude2{"claude-2", AccountTool::claude, 1, std::nullopt, std::nullopt};
  accounts_put({claude2});
  test::ProviderFake provider;
  ASSERT_TRUE(provider.ready());
  provider.script("deepseek/intl", {200, "", test::ProviderFake::Mode::never, {}});
  keyed_test_base_set(provider.base());
  keyed_test_trust_set(provider.trust_file());
  struct KeyedSeamsReset {
    ~KeyedSeamsReset() {
      keyed_test_base_set({});
      keyed_test_trust_set({});
    }
  } keyed_reset;
  const auto file_there = [](fs::path file) {
    return std::function<bool()>([file] { return fs::exists(file); });
  };
  struct Case {
    const char* what;
    fs::path steer;  // the stand-in's file that makes it hang, and its text; empty: none
    std::string word;
    std::function<bool()> started;  // whether the read reached the stand-in
    std::function<void()> read;
    std::function<std::string()> state;  // what the card is made from afterwards
  };
  const fs::path dir = data_dir();
  const Case cases[] = {
      {"claude", home() / ".claude/usage", "hang", file_there(home() / ".claude/grandchild.pid"),
       [dir] { claude_read_task(dir); },
       [] {
         auto& c = claude_state();
         std::lock_guard lock(c.error_mutex);
         return kept(c.error, c.fails.load());
       }},
      {"grok", home() / ".grok-fake/mode", "hang", file_there(home() / ".grok-fake/requests"),
       [dir] { source_read_task(kGrok, std::nullopt, dir); }, [] { return slot_kept(kGrok); }},
      {"kiro", home() / ".kiro-fake/hang", "", file_there(home() / ".kiro-fake/calls"),
       [dir] { source_read_task(kKiro, std::nullopt, dir); }, [] { return slot_kept(kKiro); }},
      {"copilot", home() / ".gh-fake/mode", "hang", file_there(home() / ".gh-fake/calls"),
       [dir] { source_read_task(kCopilot, std::nullopt, dir); },
       [] { return slot_kept(kCopilot); }},
      {"deepseek",
       {},
       "",
       [&provider] { return !provider.seen().empty(); },
       [dir] { source_read_task(kDeepSeek, "sk-test", dir); },
       [] { return slot_kept(kDeepSeek); }},
      {"codex", home() / ".codex/transcript", "hang\n",
       file_there(home() / ".codex/grandchild.pid"), [dir] { local_read_task(kCodex, dir); },
       [] {
         auto pending = source_read_take(source_read_cell(kCodex));
         return pending ? "outcome " + pending->error : std::string("none");
       }},
      {"claude account", account_dir("claude-2") / "usage", "hang",
       file_there(account_dir("claude-2") / "grandchild.pid"),
       [dir, claude2] {
         account_status_lock().map()["claude-2"].reading = true;
         account_usage_read(dir, claude2);
       },
       [this] {
         const AccountStatus s = status_of("claude-2");
         return kept(s.error, s.fails);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = c.state();
    if (!c.steer.empty()) {
      fs::create_directories(c.steer.parent_path());
      ASSERT_EQ(file_write_atomic(c.steer, c.word), "");
    }
    auto read = std::async(std::launch::async, c.read);
    ASSERT_TRUE(test::eventually(c.started, std::chrono::seconds(30))) << "the stand-in never ran";
    program_ending_begin();
    ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the read outlived the end";
    read.get();
    ASSERT_TRUE(error_reports_settled());
    EXPECT_EQ(c.state(), before);
    const std::string log = poll_log();
    EXPECT_EQ(log.find("err"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "error-reports.json"))
        << file_read(dir / "error-reports.json").value_or("");
    program_ending_reset();
    // The next case's own lines and reports only.
    fs::remove(home() / ".local/state/Tallymere/Logs/poll.log");
    fs::remove(dir / "error-reports.json");
  }
}

}  // namespace
}  // namespace tally
