/*
 * Checks the Codex default read and its sign-in record. A table test checks when the record is due
 * for a recheck. The fixture installs Codex's source entry and the accounts pass, resets shared
 * state, refresh flags and the stored record, and swaps in a fake clock and a recording event
 * sink. The fake tool writes every request it gets into its state folder, so the tests can see
 * whether the account request was sent. TearDown waits for refreshes and the Codex read to finish
 * before it undoes the shared settings, so no background work reaches the next test.
 */
#include "readers/codex/codex_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "accounts/accounts_file.h"
#include "accounts/accounts_step.h"
#include "core/cards.h"
#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "readers/codex/codex_source.h"
#include "run/process_test_support.h"
#include "support/eventually.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kAccountRequest = "{\"id\":2,\"method\":\"account/read\",\"params\":{}}\n";

TEST(CodexSigninCheck, DueByTheRecordsAge) {
  // A base of 100 hours lets each case subtract its age without going below the clock's zero.
  const auto now = std::chrono::steady_clock::time_point{} + 100h;
  struct Case {
    const char* name;
    std::optional<SigninRecord> record;
    bool due;
  };
  auto checked = [&](std::chrono::seconds ago, std::optional<std::string> email) {
    return SigninRecord{std::move(email), std::nullopt, now - ago};
  };
  // Boundaries traced: with an e-mail, a record checked 30 minutes ago is still fresh and one
  // checked 31 minutes ago is due. Without an e-mail, the limit is 5 minutes, so 6 minutes is due.
  const Case cases[] = {
      {"never checked", std::nullopt, true},
      {"with e-mail, 20 minutes", checked(20min, "a@b.c"), false},
      {"with e-mail, 30 minutes", checked(30min, "a@b.c"), false},
      {"with e-mail, 31 minutes", checked(31min, "a@b.c"), true},
      {"without e-mail, 5 minutes", checked(5min, std::nullopt), false},
      {"without e-mail, 6 minutes", checked(6min, std::nullopt), true},
  };
  for (const auto& c : cases) EXPECT_EQ(codex_signin_check_due(c.record, now), c.due) << c.name;
}

// The fake tool on the PATH in a home of its own, Codex's entry and the accounts' wish for its
// sign-in as the program installs them, a clock the test moves, and passes recorded.
class CodexRead : public testing::Test {
 protected:
  void SetUp() override {
    env_->set("HOME", home_.path().string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    fs::create_directories(state());
    fs::create_directories(data_dir());
    // Drops any Codex sign-in record left by an earlier test, so each test starts with none.
    default_signins_lock()[kSigninCodex].reset();
    accounts_enabled_flag() = true;
    shared_state_reset();
    auto& f = refresh_flags();
    f.pass_counter = 0;
    f.demo = false;
    detection_cache_lock().flags.reset();
    codex_source_install();
    accounts_pass_install();  // the extra accounts want the Codex sign-in
    event_sink_set(sink_);
  }
  void TearDown() override {
    EXPECT_TRUE(test::eventually(
        [] { return !refresh_flags().running && !source_read_cell(kCodex).in_flight.load(); }));
    event_sink_set(nullptr);
    shared_state_reset();
    accounts_enabled_flag() = true;
    accounts_hooks_set({});
    signin_wanted_set(kSigninCodex, {});
  }
  fs::path state() const { return home_.path() / ".codex"; }
  fs::path data_dir() const { return home_.path() / ".local/share/com.kestrelwick.ombrisca"; }
  void set(const std::string& name, const std::string& value) {
    std::ofstream(state() / name) << value;
  }
  bool account_asked() const {
    // The fake appends each request line to "received", so finding the account line means this
    // probe asked for the account.
    return file_read(state() / "received").value_or("").find(kAccountRequest) != std::string::npos;
  }
  std::optional<SigninRecord> record() { return default_signins_lock()[kSigninCodex]; }

  test::TempDir home_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_env_{env_};
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(1'750'000'000'000);
  ScopedClock scoped_clock_{clock_};
  ScopedSourceEntry saved_entry_{kCodex, source_entry(kCodex)};
  std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
};

TEST_F(CodexRead, AccountIsAskedForOnlyWithACodexAccountAndAccountsOn) {
  // With only a Claude account, the read succeeds from the fake's rate limits, but the account is
  // not asked for and no record is written.
  ASSERT_EQ(accounts_write(data_dir(), {{"claude-2", AccountTool::claude, 0, {}, {}}}), "");
  Outcome got = codex_default_read(data_dir());
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ((*got.value)["rateLimits"]["secondary"]["windowDurationMins"], 10080);
  EXPECT_FALSE(account_asked());
  EXPECT_FALSE(record());

  ASSERT_EQ(accounts_write(data_dir(), {{"codex-2", AccountTool::codex, 0, {}, {}}}), "");
  // A Codex account now exists, but with accounts switched off there is still no account request.
  accounts_enabled_flag() = false;
  ASSERT_TRUE(codex_default_read(data_dir()).value);
  EXPECT_FALSE(account_asked());
  EXPECT_FALSE(record());

  accounts_enabled_flag() = true;
  set("email", "me@example.com");
  ASSERT_TRUE(codex_default_read(data_dir()).value);
  // With a Codex account and accounts on, the account is asked for, and the record takes the
  // reply's e-mail and plan, stamped with the fake clock's mono() time.
  EXPECT_TRUE(account_asked());
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->email, "me@example.com");
  EXPECT_EQ(record()->plan, "plus");
  EXPECT_EQ(record()->checked_at, clock_->mono());

  // Fresh: not asked again. Half an hour on: asked, and the record follows the account.
  clock_->advance(20min);
  // Twenty minutes is inside the 30-minute limit for a record with an e-mail, so no request is
  // sent.
  ASSERT_TRUE(codex_default_read(data_dir()).value);
  EXPECT_FALSE(account_asked());
  // Now 31 minutes have passed since the check, so the next read asks again and the record picks
  // up the changed address.
  clock_->advance(11min);
  set("email", "other@example.com");
  ASSERT_TRUE(codex_default_read(data_dir()).value);
  EXPECT_TRUE(account_asked());
  EXPECT_EQ(record()->email, "other@example.com");
  EXPECT_EQ(record()->checked_at, clock_->mono());

  // A failed probe leaves the record as it was.
  const auto before = record()->checked_at;
  // Due again after 31 minutes, but the signed-out fake makes the probe fail.
  clock_->advance(31min);
  set("signin", "out");
  EXPECT_EQ(codex_default_read(data_dir()).error,
            "codex: codex account authentication required to read rate limits");
  EXPECT_EQ(record()->email, "other@example.com");
  EXPECT_EQ(record()->checked_at, before);
}

TEST_F(CodexRead, PassShowsTheFiveHourAndWeeklyWindows) {
  // A full refresh pass hands exactly one snapshot to the sink.
  sources_refresh();
  auto snaps = sink_->snapshots();
  ASSERT_EQ(snaps.size(), 1u);
  const json& snap = snaps.front();
  EXPECT_TRUE(snap["codexError"].is_null()) << snap["codexError"];
  EXPECT_EQ(snap["codex"]["rateLimits"]["primary"]["usedPercent"], 23);

  const json& card = test::snapshot_card(snap, "x");
  EXPECT_EQ(card["state"], "ok") << card.dump();
  EXPECT_TRUE(card["detected"].get<bool>());
  std::map<std::string, json> left;
  for (const auto& w : card["reading"]["windows"]) left[w["id"]] = w["leftPct"];
  // The five-hour window used 23%, so it shows 100 − 23 = 77 left.
  EXPECT_EQ(left, (std::map<std::string, json>{{"x:codex:300", 77}, {"x:codex:10080", 59}}))
      << card.dump();
}

TEST_F(CodexRead, PassWithoutAChatgptSignInAsksForSignIn) {
  // Signed out, and signed in with an API key: the app server has no usage limits for either.
  const std::pair<const char*, const char*> cases[] = {
      {"out", "codex: codex account authentication required to read rate limits"},
      {"apikey", "codex: chatgpt authentication required to read rate limits"},
  };
  for (const auto& [signin, error] : cases) {
    set("signin", signin);
    const std::size_t before = sink_->snapshots().size();
    sources_refresh();
    // Indexing at the count taken before the pass picks the snapshot this case added, not one from
    // the previous case.
    const json snap = sink_->snapshots().at(before);
    EXPECT_EQ(snap["codexError"], error) << signin;
    EXPECT_TRUE(snap["codex"].is_null()) << signin;
    // Both errors mark the card as needing sign-in and leave no Codex data in the snapshot.
    EXPECT_EQ(test::snapshot_card(snap, "x")["state"], "auth_needed") << signin;
  }
}

}  // namespace
}  // namespace tally
