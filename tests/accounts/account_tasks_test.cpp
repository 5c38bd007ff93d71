#include "accounts/account_tasks.h"

#include <gtest/gtest.h>

#include "accounts/account_status.h"
#include "accounts/accounts_fixture.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AccountTasks : public test::AccountsTest {
 protected:
  Account claude2{"claude-2", AccountTool::claude, 1, std::nullopt, std::nullopt};
  Account codex2{"codex-2", AccountTool::codex, 1, std::nullopt, std::nullopt};

  // The read as the pass starts it: with the entry's reading flag set.
  void read(const Account& account) {
    account_status_lock().map()[account.id].reading = true;
    account_usage_read(data_dir(), account);
  }
  void check(const Account& account) {
    account_status_lock().map()[account.id].signin_checking = true;
    account_signin_check(data_dir(), account);
  }
  // Whether a pass follows the task: waits for its snapshot, which comes.
  bool pass_followed(std::size_t before) { return sink_->wait_for("snapshot", before + 1); }
  // Whether none follows: a short window, meant to run out, in which no snapshot comes.
  bool no_pass_followed(std::size_t before) {
    return !sink_->wait_for("snapshot", before + 1, 500ms);
  }
};

TEST_F(AccountTasks, FailedReadsCountUpKeepTheAnswerAndStartNoPass) {
  accounts_put({claude2});
  {
    auto status = account_status_lock();
    status.map()["claude-2"].data = json{{"fiveHour", {{"used_percentage", 10.0}}}};
    status.map()["claude-2"].at = 5;
  }
  const auto before = passes();
  read(claude2);  // the fake tool's folder is signed out
  read(claude2);
  AccountStatus s = status_of("claude-2");
  EXPECT_EQ(s.error, "not signed in");
  EXPECT_EQ(s.fails, 2u);
  EXPECT_TRUE(s.error_at.has_value());
  EXPECT_FALSE(s.reading);
  EXPECT_EQ(s.at, 5u);
  ASSERT_TRUE(s.data);
  EXPECT_EQ((*s.data)["fiveHour"]["used_percentage"], 10.0);
  const std::string log = poll_log();
  EXPECT_NE(log.find("account claude-2=err fails=1 not signed in"), std::string::npos) << log;
  EXPECT_NE(log.find("account claude-2=err fails=2 not signed in"), std::string::npos) << log;
  EXPECT_TRUE(no_pass_followed(before));
  // The tool ran with the account's folder, never the usual one.
  EXPECT_NE(tool_file("claude-2", "calls").find("-p /usage"), std::string::npos);
  EXPECT_FALSE(fs::exists(home() / ".claude/calls"));
}

TEST_F(AccountTasks, SuccessfulReadsStoreTheAnswerAndStartPassesByTool) {
  tool_file_put("claude-2", "signin", "in");
  tool_file_put("codex-2", "email", "second@example.com");
  tool_file_put("codex-2", "plan", "pro");
  accounts_put({claude2, codex2});
  {
    auto status = account_status_lock();
    status.map()["claude-2"].error = "not signed in";
    status.map()["claude-2"].fails = 3;
  }

  std::size_t before = passes();
  read(claude2);
  AccountStatus s = status_of("claude-2");
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.fails, 0u);
  EXPECT_EQ(s.signin, 0);
  ASSERT_TRUE(s.data);
  EXPECT_EQ((*s.data)["fiveHour"]["used_percentage"], 37.0);
  auto cached = json_parse(file_read(cache_path_get(data_dir(), "claude-2")).value_or(""));
  ASSERT_TRUE(cached);
  EXPECT_EQ((*cached)["at"], s.at);
  EXPECT_EQ((*cached)["data"], *s.data);
  EXPECT_TRUE(pass_followed(before));

  before = passes();
  read(claude2);  // every good Claude Code read starts one
  EXPECT_TRUE(pass_followed(before));

  before = passes();
  read(codex2);  // the first good Codex answer starts one, with the account's identity
  EXPECT_TRUE(pass_followed(before));
  auto listed = accounts_read(data_dir());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].email, "second@example.com");
  EXPECT_EQ(listed[1].plan, "pro");
  EXPECT_NE(tool_file("codex-2", "received").find("account/read"), std::string::npos);

  before = passes();
  read(codex2);  // a second good answer in a row does not
  EXPECT_TRUE(no_pass_followed(before));
}

TEST_F(AccountTasks, AnAnswerThatCannotBeCachedStillCounts) {
  accounts_put({claude2});
  tool_file_put("claude-2", "signin", "in");
  fs::create_directories(cache_path_get(data_dir(), "claude-2"));  // a folder in the file's place
  account_status_lock().map()["claude-2"].error = "Claude Code timed out";
  read(claude2);
  AccountStatus s = status_of("claude-2");
  EXPECT_FALSE(s.error);
  EXPECT_TRUE(s.data);
  EXPECT_FALSE(s.reading);
}

TEST_F(AccountTasks, AReadThatOutlivesItsAccountLeavesNothing) {
  tool_file_put("codex-2", "signin", "in");
  Account again = codex2;
  again.added = 2;  // removed while the read ran, then added anew
  for (const auto& listed : {std::vector<Account>{}, std::vector<Account>{again}}) {
    accounts_put(listed);
    account_usage_read(data_dir(), codex2);  // the removal took its status entry
    EXPECT_FALSE(fs::exists(cache_path_get(data_dir(), "codex-2")));
    auto status = account_status_lock();
    EXPECT_EQ(account_status_find(status.map(), "codex-2"), nullptr);
    EXPECT_TRUE(accounts_read(data_dir()) == listed);
  }
}

TEST_F(AccountTasks, SigninCheckOutcomes) {
  struct Case {
    const char* signin;  // the fake tool's sign-in
    const char* error;   // the entry's error before
    uint8_t old;         // the entry's sign-in state before
    uint8_t signin_after;
    bool read_now;  // logged, failures cleared, a read wanted and a pass started
    bool identity;  // accounts.json gets the e-mail and plan
  };
  const Case cases[] = {
      {"in", "not signed in", 0, 2, true, true},
      {"in", "not signed in", 1, 2, true, true},
      {"in", "not signed in", 2, 2, false, true},  // already known as signed in
      {"in", "no limits", 0, 2, false, true},
      {"other", "not signed in", 0, 1, false, false},  // signed in with a key
      {"out", "not signed in", 2, 1, false, false},
      {"junk", "not signed in", 2, 2, false, false},  // no answer: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signin) + " / " + c.error + " / " + std::to_string(c.old));
    fs::remove_all(data_dir());
    fs::remove_all(home() / ".local/state");
    tool_file_put("claude-2", "signin", c.signin);
    tool_file_put("claude-2", "email", "ann@example.com");
    accounts_put({claude2});
    {
      auto status = account_status_lock();
      AccountStatus& entry = status.map()["claude-2"];
      entry = AccountStatus{};
      entry.error = c.error;
      entry.fails = 5;
      entry.signin = c.old;
    }
    const auto before = passes();
    check(claude2);
    AccountStatus s = status_of("claude-2");
    EXPECT_FALSE(s.signin_checking);
    EXPECT_EQ(s.signin, c.signin_after);
    EXPECT_EQ(s.refresh_wanted, c.read_now);
    EXPECT_EQ(s.fails, c.read_now ? 0u : 5u);
    EXPECT_EQ(poll_log().find("account claude-2: signed in, reading now") != std::string::npos,
              c.read_now);
    EXPECT_TRUE(c.read_now ? pass_followed(before) : no_pass_followed(before));
    settle();
    auto listed = accounts_read(data_dir());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].email.has_value(), c.identity);
    if (c.identity) {
      EXPECT_EQ(listed[0].plan, "max");
    }
  }
}

TEST_F(AccountTasks, ACodexAccountIsNeverCheckedWithClaudeCode) {
  check(codex2);
  EXPECT_FALSE(status_of("codex-2").signin_checking);
  EXPECT_FALSE(fs::exists(home() / ".claude/calls"));
  EXPECT_FALSE(fs::exists(account_dir("codex-2") / "calls"));
}

}  // namespace
}  // namespace tally
