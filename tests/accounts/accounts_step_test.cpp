// The extra accounts in real refresh passes: the program's own sources and account step, with
// the fake `claude` and `codex` tools and the fake terminal.
#include "accounts/accounts_step.h"

#include <gtest/gtest.h>

#include <fstream>

#include "accounts/account_commands.h"
#include "accounts/account_status.h"
#include "accounts/accounts_file.h"
#include "core/app_paths.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "readers/claude/claude_signin_watch.h"
#include "readers/codex/codex_locator.h"
#include "run/process_test_support.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// Each test gets a private HOME and TMPDIR under a temporary folder, fixture tools first on PATH,
// and freshly reset global refresh and account state. This keeps one test's reads, caches and
// status from reaching the next.
class AccountsInPasses : public testing::Test {
 protected:
  void SetUp() override {
    // TMPDIR points inside the temporary home, so that folder must exist before anything writes
    // there.
    fs::create_directories(home() / "tmp");
    env_->set("HOME", home().string());
    env_->set("TMPDIR", (home() / "tmp").string());
    // The fixtures' bin folder comes first, so the claude and codex commands found on PATH are the
    // fixture ones, not installed ones.
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    env_->set("TERMINAL", testing_support::fixture("fake-terminal"));
    env_->set("TERMINAL_LOG", (home() / "terminal.log").string());
    env_->set("TERMINAL_RUN", "1");
    // The usual Codex folder is signed out, so only the extra account has limits.
    fs::create_directories(home() / ".codex");
    std::ofstream(home() / ".codex/signin") << "out";
    // Global caches, status and refresh flags outlive a single test. They are reset here, before
    // sources are installed and the sink is set, so every test starts its passes from the same
    // state.
    codex_path_cache_clear();
    shared_state_reset();
    account_status_lock()->clear();
    accounts_enabled_flag() = true;
    refresh_flags().demo = false;
    refresh_flags().pass_counter = 0;
    detection_cache_lock().flags.reset();
    sources_.install();
    // From here on, every event a pass emits is recorded in sink_, which shown and last_snapshot
    // read.
    event_sink_set(sink_);
  }
  void TearDown() override {
    // Reads and sign-in checks can still run in the background after the test body. Teardown waits
    // until none is left before clearing the shared state, so none of them writes into the state
    // the next test starts with.
    EXPECT_TRUE(test::eventually([] {
      if (refresh_flags().running || default_signin_watch_flag()) return false;
      for (std::size_t i = 0; i < kSourceCount; ++i) {
        if (source_read_cell(i).in_flight) return false;
      }
      if (claude_state().read_running || claude_state().signin_watching) return false;
      auto status = account_status_lock();
      for (const auto& [id, entry] : status.map()) {
        if (entry.reading || entry.signin_checking) return false;
      }
      return true;
    }));
    // The sink is detached first, so nothing emitted later is recorded into this test's sink.
    event_sink_set(nullptr);
    account_status_lock()->clear();
    shared_state_reset();
    codex_path_cache_clear();
  }
  fs::path home() const { return tmp_.path() / "home"; }
  // The account entry of the newest snapshot that has one with data and e-mail.
  std::optional<json> shown(const std::string& id) const {
    auto snaps = sink_->snapshots();
    // Searching from the back returns the newest match. Snapshots without an accounts key, and
    // entries still lacking data or e-mail, are skipped.
    for (auto it = snaps.rbegin(); it != snaps.rend(); ++it) {
      if (!it->contains("accounts")) continue;
      for (const auto& a : (*it)["accounts"]) {
        if (a["id"] == id && !a["data"].is_null() && a.contains("email")) return a;
      }
    }
    return std::nullopt;
  }
  // The snapshot of a pass that started after everything before this call.
  json last_snapshot() {
    // A pass still running could emit its snapshot after the count is taken and satisfy the wait.
    // Waiting for it to end first means the snapshot returned comes from the pass started here.
    EXPECT_TRUE(test::eventually([] { return !refresh_flags().running; }));
    const std::size_t before = sink_->payloads("snapshot").size();
    sources_refresh();
    EXPECT_TRUE(sink_->wait_for("snapshot", before + 1));
    return sink_->snapshots().back();
  }

  // Members are built in declaration order, so env_ exists before scoped_ uses it. They are
  // destroyed in reverse, so the temporary folder is removed last.
  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
  test::SavedSources sources_;
  std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
};

TEST_F(AccountsInPasses, AddedAccountsAreSignedInReadShownAndRemoved) {
  const fs::path data = data_dir_get();
  // The first added account of each tool gets the suffix -2, and the reply is the new id as JSON
  // text.
  ASSERT_EQ(account_add(data, "claude").text, R"({"id":"claude-2"})");
  ASSERT_EQ(account_add(data, "codex").text, R"({"id":"codex-2"})");

  // Each account is read from its own folder once signed in; the sign-in check learns the
  // Claude Code account's e-mail, the Codex read brings its own.
  ASSERT_TRUE(test::eventually(
      [&] {
        // Each failed try starts another pass, so reads and sign-in checks keep being driven until
        // both accounts show, for up to 30 seconds.
        if (shown("claude-2") && shown("codex-2")) return true;
        sources_refresh();
        return false;
      },
      std::chrono::seconds(30)));
  json claude = *shown("claude-2");
  json codex = *shown("codex-2");
  EXPECT_EQ(claude["tool"], "claude");
  EXPECT_EQ(claude["email"], "claude-2@example.com");
  // These figures and e-mails come from the fixture tools' answers.
  EXPECT_EQ(claude["data"]["fiveHour"]["used_percentage"], 37.0);
  EXPECT_TRUE(claude["data"].contains("ageSeconds"));
  EXPECT_EQ(codex["email"], "codex-2@example.com");
  EXPECT_EQ(codex["data"]["rateLimits"]["primary"]["usedPercent"], 23);
  EXPECT_EQ(codex["error"], nullptr);

  json snap = last_snapshot();
  ASSERT_TRUE(snap.contains("accountDefault"));
  EXPECT_TRUE(snap["accountDefault"].contains("claude"));
  EXPECT_TRUE(snap["codexError"].is_string());  // the usual Codex folder is signed out
  // The codex account's read leaves a cache file at its own path under the data folder.
  EXPECT_TRUE(fs::exists(cache_path_get(data, "codex-2")));

  // Removal answers the text null and deletes both the account folder and its cache. The next pass
  // then lists only the claude account and no codex default.
  ASSERT_EQ(account_remove(data, "codex-2").text, "null");
  EXPECT_FALSE(fs::exists(account_dir_get(data, "codex-2")));
  EXPECT_FALSE(fs::exists(cache_path_get(data, "codex-2")));
  snap = last_snapshot();
  ASSERT_EQ(snap["accounts"].size(), 1u);
  EXPECT_EQ(snap["accounts"][0]["id"], "claude-2");
  EXPECT_EQ(snap["accountDefault"]["codex"], nullptr);
}

TEST_F(AccountsInPasses, HiddenOrSwitchedOffAccountsStayOutOfTheSnapshot) {
  const fs::path data = data_dir_get();
  // Each record gives id, tool, a number, e-mail and plan; codex-3 has neither e-mail nor plan. An
  // empty text means the write succeeded.
  ASSERT_EQ(accounts_write(data, {{"claude-2", AccountTool::claude, 1, "a@b.c", "max"},
                                  {"codex-3", AccountTool::codex, 1, std::nullopt, std::nullopt}}),
            "");
  // Hiding the claude provider drops claude-2 from the snapshot and clears the claude default,
  // while codex-3 stays.
  ASSERT_EQ(file_write_atomic(data / "settings.json", R"({"providers":{"claude":"hide"}})"), "");
  json snap = last_snapshot();
  ASSERT_EQ(snap["accounts"].size(), 1u);
  EXPECT_EQ(snap["accounts"][0]["id"], "codex-3");
  EXPECT_FALSE(snap["accounts"][0].contains("email"));
  EXPECT_EQ(snap["accountDefault"]["claude"], nullptr);

  // With accounts switched off, the snapshot carries neither key at all. The flag is then set back
  // on for the rest of the test.
  accounts_enabled_flag() = false;
  snap = last_snapshot();
  EXPECT_FALSE(snap.contains("accounts"));
  EXPECT_FALSE(snap.contains("accountDefault"));
  accounts_enabled_flag() = true;
}

TEST_F(AccountsInPasses, AnAccountGoneFromTheFileLosesItsStatus) {
  const fs::path data = data_dir_get();
  ASSERT_EQ(accounts_write(data, {{"claude-3", AccountTool::claude, 1, "a@b.c", "max"}}), "");
  // A status entry for an id the accounts file does not list; the pass must drop it.
  account_status_lock().map()["codex-4"].fails = 2;  // listed no more
  // A cache written before the pass is what the snapshot shows as the account's data, and its
  // status is marked seeded.
  ASSERT_EQ(cache_write(cache_path_get(data, "claude-3"), 1000, json{{"seeded", true}}), "");
  json snap = last_snapshot();
  EXPECT_EQ(snap["accounts"][0]["data"]["seeded"], true);
  auto status = account_status_lock();
  EXPECT_EQ(account_status_find(status.map(), "codex-4"), nullptr);
  EXPECT_TRUE(account_status_find(status.map(), "claude-3")->seeded);
}

TEST_F(AccountsInPasses, RefreshAsksEveryAccountForARead) {
  {
    auto status = account_status_lock();
    status.map()["claude-2"];
    status.map()["codex-2"];
  }
  command_refresh();
  auto status = account_status_lock();
  // After command_refresh, every entry must ask for a read, whatever its tool.
  for (const auto& [id, entry] : status.map()) EXPECT_TRUE(entry.refresh_wanted) << id;
}

}  // namespace
}  // namespace tally
