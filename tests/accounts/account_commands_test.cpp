#include "accounts/account_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <set>
#include <thread>

#include "accounts/account_status.h"
#include "accounts/accounts_fixture.h"
#include "support/file_probes.h"
#include "util/clock.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Account account(const std::string& id) {
  return Account{id, account_id_parse(id)->tool, 1, std::nullopt, std::nullopt};
}

class AccountCommands : public test::AccountsTest {
 protected:
  // Adds are told apart by the monotonic clock; each test moves it past the repeat window.
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(1700000000000);
  ScopedClock scoped_clock_{clock_};

  std::vector<std::string> listed_ids() {
    std::vector<std::string> ids;
    for (const auto& a : accounts_read(data_dir())) ids.push_back(a.id);
    return ids;
  }
};

TEST_F(AccountCommands, AddHandsOutTheFirstFreeId) {
  struct Case {
    std::vector<std::string> before;
    const char* tool;
    std::string answer;  // the id, or the failure text
  };
  const Case cases[] = {
      {{}, "claude", "claude-2"},
      {{"claude-2", "claude-4"}, "claude", "claude-3"},
      {{"claude-2", "claude-3", "claude-4"}, "codex", "codex-2"},
      {{"claude-2", "claude-3", "claude-4"}, "claude", "too many accounts"},
      {{}, "Claude", "unknown tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + std::string(" after ") + std::to_string(c.before.size()));
    fs::remove_all(data_dir());
    std::vector<Account> list;
    for (const auto& id : c.before) list.push_back(account(id));
    accounts_put(list);
    clock_->advance(kAccountAddRepeat);
    CommandAnswer answer = account_add(data_dir(), c.tool);
    std::vector<std::string> after = c.before;
    if (answer.ok) {
      EXPECT_EQ(json::parse(answer.text), json({{"id", c.answer}}));
      EXPECT_TRUE(fs::is_directory(account_dir(c.answer)));
      after.push_back(c.answer);
    } else {
      EXPECT_EQ(answer.text, c.answer);
      EXPECT_FALSE(fs::exists(data_dir() / "accounts"));  // nothing created
    }
    EXPECT_EQ(listed_ids(), after);
  }
}

TEST_F(AccountCommands, AddOpensTheSigninInATerminalPointedAtTheAccount) {
  std::vector<std::string> expected_args[] = {
      {"-e", testing_support::fixture("claude"), "auth", "login", "--claudeai"},
      {"-e", testing_support::fixture("codex"), "login"}};
  int i = 0;
  for (const char* tool : {"claude", "codex"}) {
    env_->set("TERMINAL_RUN", "1");  // the user completes the sign-in at once
    clock_->advance(kAccountAddRepeat);
    ASSERT_TRUE(account_add(data_dir(), tool).ok);
    const std::string id = std::string(tool) + "-2";
    EXPECT_TRUE(test::eventually([&] { return tool_file(id, "signin") == "in"; }));
    std::string expected = "fake-terminal";
    for (const auto& a : expected_args[i++]) expected += '\0' + a;
    const std::string log = file_read(home() / "terminal.log").value_or("");
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    // The terminal's own environment held the pair: the tool wrote into the account's folder.
    const std::string var = std::string(tool) == "claude" ? "CLAUDE_CONFIG_DIR=" : "CODEX_HOME=";
    EXPECT_NE(tool_file(id, "env").find(var + account_dir(id).string()), std::string::npos);
  }
  EXPECT_NE(poll_log().find("account added claude-2"), std::string::npos);
  EXPECT_NE(poll_log().find("account added codex-2"), std::string::npos);
}

TEST_F(AccountCommands, AddFailsBeforeCreatingAnythingWhenTheToolIsMissing) {
  env_->set("PATH", (home() / "tmp").string());
  clock_->advance(kAccountAddRepeat);
  EXPECT_EQ(account_add(data_dir(), "codex").text, "Codex is not installed");
  EXPECT_EQ(account_add(data_dir(), "claude").text, "Claude Code is not installed");
  EXPECT_FALSE(fs::exists(data_dir() / "accounts.json"));
}

// With no terminal to open the sign-in in, an add is refused and leaves nothing: accounts.json
// stays byte for byte as it was (nothing kept aside either), the list and the state hold the
// real accounts alone, no folder keeps an id, and the next add that opens takes the next one.
TEST_F(AccountCommands, AnAddWhoseSigninCannotOpenLeavesNoEntry) {
  accounts_put({account("claude-2")});
  const auto before = file_read(data_dir() / "accounts.json");
  ASSERT_TRUE(before);
  env_->set("TERMINAL", "");
  env_->set("PATH", testing_support::fixtures_bin());  // the tools, and no terminal
  for (int i = 0; i < 2; ++i) {
    clock_->advance(kAccountAddRepeat);
    EXPECT_EQ(account_add(data_dir(), "claude").text, "no terminal found");
  }
  EXPECT_EQ(file_read(data_dir() / "accounts.json"), before);
  EXPECT_FALSE(fs::exists(data_dir() / "accounts.json.bad"));
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"claude-2"});
  const json state = accounts_state(data_dir());
  ASSERT_EQ(state["list"].size(), 1u);
  EXPECT_EQ(state["list"][0]["id"], "claude-2");
  EXPECT_FALSE(fs::exists(account_dir("claude-3")));
  EXPECT_EQ(poll_log().find("account added"), std::string::npos);

  env_->set("TERMINAL", testing_support::fixture("fake-terminal"));
  clock_->advance(kAccountAddRepeat);
  EXPECT_EQ(account_add(data_dir(), "claude").text, R"({"id":"claude-3"})");
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"claude-2", "claude-3"}));
}

TEST_F(AccountCommands, AddLeavesNothingOfAnEarlierAccountWithTheSameId) {
  // A read of a removed claude-2 finished after the removal.
  fs::create_directories(data_dir());
  ASSERT_EQ(cache_write(cache_path_get(data_dir(), "claude-2"), 5, json{{"old", true}}), "");
  account_status_lock().map()["claude-2"].data = json{{"old", true}};
  clock_->advance(kAccountAddRepeat);
  ASSERT_TRUE(account_add(data_dir(), "claude").ok);
  EXPECT_FALSE(fs::exists(cache_path_get(data_dir(), "claude-2")));
  EXPECT_FALSE(status_of("claude-2").data);
}

TEST_F(AccountCommands, TwoQuickAddsMakeOneAccount) {
  clock_->advance(kAccountAddRepeat);
  auto first = std::async(std::launch::async, [&] { return account_add(data_dir(), "claude"); });
  auto second = std::async(std::launch::async, [&] { return account_add(data_dir(), "claude"); });
  EXPECT_EQ(first.get().text, R"({"id":"claude-2"})");
  EXPECT_EQ(second.get().text, R"({"id":"claude-2"})");
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"claude-2"});
  // A later add is a new account.
  clock_->advance(kAccountAddRepeat);
  EXPECT_EQ(account_add(data_dir(), "claude").text, R"({"id":"claude-3"})");
}

// Once a broken accounts.json is kept aside the list is empty, but the folders of the accounts
// its copy holds are still there: a new account takes none of them, nor anything else at an
// account folder's name, and removing it deletes only what it made.
TEST_F(AccountCommands, AddNeverTakesAnIdWhoseFolderIsThere) {
  fs::create_directories(data_dir());
  ASSERT_EQ(file_write_atomic(data_dir() / "accounts.json",
                              R"({"list":[{"id":"claude-2","tool":"claude","added":1.5}]})"),
            "");
  ASSERT_TRUE(accounts_file_read(data_dir()).broken);
  tool_file_put("claude-2", "marker", "kept");
  ASSERT_EQ(cache_write(cache_path_get(data_dir(), "claude-2"), 5, json{{"x", 1}}), "");
  fs::create_symlink(home() / "elsewhere", account_dir("claude-3"));  // leads nowhere

  clock_->advance(kAccountAddRepeat);
  const CommandAnswer added = account_add(data_dir(), "claude");
  ASSERT_TRUE(added.ok);
  const std::string id = json::parse(added.text).at("id").get<std::string>();
  EXPECT_EQ(id, "claude-4");
  EXPECT_EQ(listed_ids(), std::vector<std::string>{id});
  EXPECT_EQ(account_remove(data_dir(), id).text, "null");
  EXPECT_FALSE(fs::exists(fs::symlink_status(account_dir(id))));
  EXPECT_EQ(tool_file("claude-2", "marker"), "kept");
  EXPECT_TRUE(fs::exists(cache_path_get(data_dir(), "claude-2")));
  EXPECT_TRUE(fs::is_symlink(account_dir("claude-3")));
}

// The accounts of a broken accounts.json kept aside, or of adds killed before their write, are
// listed nowhere, but their folders stay: however many there are, the empty list takes its
// three accounts, each in a folder of its own, and leaves theirs as they were.
TEST_F(AccountCommands, LeftFoldersNeverUseUpTheAccountsOfAnEmptyList) {
  struct Case {
    int left;          // folders claude-2 .. claude-(left+1)
    bool broken_file;  // they are the accounts of a file kept aside, else of killed adds
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {0, true, {"claude-2", "claude-3", "claude-4"}},
      {1, false, {"claude-3", "claude-4", "claude-5"}},
      {2, true, {"claude-4", "claude-5", "claude-6"}},
      {3, true, {"claude-5", "claude-6", "claude-7"}},
      {3, false, {"claude-5", "claude-6", "claude-7"}},
      {7, true, {"claude-9", "claude-10", "claude-11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + (c.broken_file ? " kept aside" : " killed adds"));
    fs::remove_all(data_dir());
    fs::create_directories(data_dir());
    std::string held;
    for (int n = 2; n < 2 + c.left; ++n) {
      const std::string id = "claude-" + std::to_string(n);
      tool_file_put(id, "marker", id);
      held += std::string(held.empty() ? "" : ",") + R"({"id":")" + id + R"(","tool":"claude"})";
    }
    if (c.broken_file) {
      // A member given twice breaks the whole file.
      ASSERT_EQ(file_write_atomic(data_dir() / "accounts.json",
                                  R"({"list":[)" + held + R"(],"x":1.5,"x":2})"),
                "");
      ASSERT_TRUE(accounts_file_read(data_dir()).broken);
    }
    std::vector<std::string> added;
    for (std::size_t i = 0; i <= c.added.size(); ++i) {
      clock_->advance(kAccountAddRepeat);
      const CommandAnswer answer = account_add(data_dir(), "claude");
      if (!answer.ok) {
        EXPECT_EQ(answer.text, "too many accounts");
        break;
      }
      added.push_back(json::parse(answer.text).at("id").get<std::string>());
    }
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(listed_ids(), c.added);
    for (int n = 2; n < 2 + c.left; ++n) {
      const std::string id = "claude-" + std::to_string(n);
      EXPECT_EQ(tool_file(id, "marker"), id);
    }
    // Removing one frees its place and the lowest free number for the next add.
    ASSERT_EQ(account_remove(data_dir(), c.added[1]).text, "null");
    clock_->advance(kAccountAddRepeat);
    EXPECT_EQ(account_add(data_dir(), "claude").text, R"({"id":")" + c.added[1] + R"("})");
  }
}

// The folder an add made goes again when the file's write fails, so it keeps its id from no
// later add.
TEST_F(AccountCommands, AnAddWhoseWriteFailsLeavesNoFolder) {
  accounts_put({});
  // A folder where the write puts its temporary file: the write cannot be made.
  const fs::path blocker = data_dir() / ("accounts.json." + std::to_string(::getpid()) + ".tmp");
  fs::create_directories(blocker / "x");
  clock_->advance(kAccountAddRepeat);
  EXPECT_FALSE(account_add(data_dir(), "claude").ok);
  EXPECT_FALSE(fs::exists(account_dir("claude-2")));

  fs::remove_all(blocker);
  clock_->advance(kAccountAddRepeat);
  EXPECT_EQ(account_add(data_dir(), "claude").text, R"({"id":"claude-2"})");
}

TEST_F(AccountCommands, LoginMarksTheAccountSignedOutAndOpensItsSignin) {
  accounts_put({account("codex-3")});
  account_status_lock().map()["codex-3"].signin = 2;
  EXPECT_EQ(account_login(data_dir(), "codex-9").text, "no such account");
  EXPECT_EQ(account_login(data_dir(), "codex-3").text, "null");
  EXPECT_EQ(status_of("codex-3").signin, 1);
  EXPECT_TRUE(test::eventually([&] {
    return file_read(home() / "terminal.log").value_or("").find("login") != std::string::npos;
  }));
}

TEST_F(AccountCommands, RemoveSignsOutAndDeletesFolderEntryCacheAndStatus) {
  accounts_put({account("claude-2"), account("codex-2")});
  tool_file_put("claude-2", "signin", "in");
  fs::create_directories(home() / "elsewhere");
  fs::create_symlink(home() / "elsewhere", account_dir("claude-2") / "link");
  ASSERT_EQ(cache_write(cache_path_get(data_dir(), "claude-2"), 5, json{{"x", 1}}), "");
  account_status_lock().map()["claude-2"].fails = 1;

  EXPECT_EQ(account_remove(data_dir(), "claude-2").text, "null");
  EXPECT_FALSE(fs::exists(account_dir("claude-2")));
  EXPECT_TRUE(fs::is_directory(home() / "elsewhere"));  // the link inside was not followed
  EXPECT_FALSE(fs::exists(cache_path_get(data_dir(), "claude-2")));
  {
    auto status = account_status_lock();
    EXPECT_EQ(account_status_find(status.map(), "claude-2"), nullptr);
  }
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"codex-2"});
  EXPECT_NE(poll_log().find("account removed claude-2"), std::string::npos);
  EXPECT_EQ(poll_log().find("sign-out did not finish"), std::string::npos);

  // A missing folder is no error; an unknown id is.
  EXPECT_EQ(account_remove(data_dir(), "codex-2").text, "null");
  EXPECT_EQ(account_remove(data_dir(), "codex-2").text, "no such account");
  EXPECT_TRUE(listed_ids().empty());
}

// While accounts.json cannot be read, or is broken and cannot be kept aside, the block is told
// why rather than shown no accounts, and every change is refused with that reason, creating,
// writing and deleting nothing.
TEST_F(AccountCommands, WhileTheFileCannotBeReadTheStateSaysWhyAndEveryChangeIsRefused) {
  const fs::path file = data_dir() / "accounts.json";
  const fs::path away = home() / "away";
  const auto fill = [](const fs::path& target) {
    ASSERT_EQ(accounts_write(target.parent_path(), {account("claude-2")}), "");
  };
  struct Form {
    std::string what;
    std::function<void()> put;
    std::string why_starts;  // how the reason begins, when the form sets it
  };
  std::vector<Form> forms;
  for (const auto& [what, put] : test::unreadable_forms(file, away, fill)) {
    forms.push_back({what, put, ""});
  }
  forms.push_back(
      {"a broken file with a folder at its copy's name",
       [&] {
         ASSERT_EQ(
             file_write_atomic(file, R"({"list":[{"id":"claude-2","tool":"claude","added":1.5}]})"),
             "");
         fs::create_directory(data_dir() / "accounts.json.bad");
       },
       "accounts.json does not parse and could not be kept as accounts.json.bad ("});
  const auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(data_dir())) {
      out.insert(e.path().filename().string());
    }
    return out;
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    fs::remove_all(data_dir());
    fs::create_directories(data_dir());
    form.put();
    const auto type = fs::symlink_status(file).type();
    const auto names_before = names();
    json state = accounts_state(data_dir());
    EXPECT_EQ(state["list"], json::array());
    ASSERT_TRUE(state["unreadable"].is_string());
    const std::string why = state["unreadable"].get<std::string>();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.substr(0, form.why_starts.size()), form.why_starts);
    const std::string refusal = "accounts.json could not be read (" + why +
                                "); no account can change until it can be read again";

    clock_->advance(kAccountAddRepeat);
    EXPECT_EQ(account_add(data_dir(), "claude").text, refusal);
    EXPECT_EQ(account_login(data_dir(), "claude-2").text, refusal);
    EXPECT_EQ(account_remove(data_dir(), "claude-2").text, refusal);
    EXPECT_EQ(names(), names_before);
    EXPECT_EQ(fs::symlink_status(file).type(), type);
  }

  // Once the file reads again, its accounts are there and change as ever.
  fs::remove_all(data_dir());
  fs::create_directories(data_dir());
  fs::create_symlink(away / "accounts.json", file);
  fs::create_directories(away);
  ASSERT_EQ(accounts_write(away, {account("claude-2")}), "");
  json state = accounts_state(data_dir());
  EXPECT_EQ(state["unreadable"], nullptr);
  EXPECT_EQ(state["list"].size(), 1u);
  EXPECT_EQ(account_remove(data_dir(), "claude-2").text, "null");
  EXPECT_TRUE(listed_ids().empty());
}

TEST_F(AccountCommands, RemoveRefusesAFolderThatIsNotTheProgramsOwn) {
  accounts_put({account("claude-2"), account("claude-3")});
  fs::create_directories(home() / "precious");
  ASSERT_EQ(file_write_atomic(home() / "precious/keep", "x"), "");
  fs::create_directories(data_dir() / "accounts");
  fs::create_symlink(home() / "precious", account_dir("claude-2"));
  fs::create_directories(account_dir("claude-4"));
  fs::create_directory_symlink(account_dir("claude-4"), account_dir("claude-3"));

  for (const char* id : {"claude-2", "claude-3"}) {
    EXPECT_EQ(account_remove(data_dir(), id).text, "account folder is not Tallymere's") << id;
  }
  EXPECT_EQ(file_read(home() / "precious/keep"), "x");
  EXPECT_TRUE(fs::is_directory(account_dir("claude-4")));
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"claude-2", "claude-3"}));
}

TEST_F(AccountCommands, ASignoutThatHangsIsLoggedAndTheAccountStillGoes) {
  accounts_put({account("claude-2")});
  tool_file_put("claude-2", "logout", "hang");
  EXPECT_EQ(account_remove(data_dir(), "claude-2", 300ms).text, "null");
  EXPECT_NE(poll_log().find("account claude-2: sign-out did not finish"), std::string::npos);
  EXPECT_TRUE(listed_ids().empty());
  EXPECT_FALSE(fs::exists(account_dir("claude-2")));
}

TEST_F(AccountCommands, RemoveWaitsForARunningReadThatWritesIntoTheFolder) {
  accounts_put({account("codex-2")});
  tool_file_put("codex-2", "signin", "in");
  account_status_lock().map()["codex-2"].reading = true;
  // Stands for the account's tool, still writing its files until its read ends.
  std::promise<void> started;
  auto writer = std::async(std::launch::async, [&] {
    const fs::path dir = account_dir("codex-2");
    for (int i = 0; i < 40; ++i) {
      (void)file_write_atomic(dir / ("log-" + std::to_string(i)), "x");
      if (i == 0) started.set_value();
      std::this_thread::sleep_for(5ms);
    }
    account_status_lock().map()["codex-2"].reading = false;
  });
  started.get_future().wait();

  EXPECT_EQ(account_remove(data_dir(), "codex-2").text, "null");
  writer.get();
  EXPECT_FALSE(fs::exists(account_dir("codex-2")));
  EXPECT_TRUE(listed_ids().empty());
}

TEST_F(AccountCommands, StateTellsSignedInFromTheLastRead) {
  struct Case {
    const char* id;
    std::optional<std::string> error;
    bool data;
    json signed_in;
  };
  const Case cases[] = {
      {"claude-2", std::nullopt, true, true},
      {"claude-3", "not signed in", true, false},
      {"claude-4", "Not Signed In", false, nullptr},  // Claude Code's text is matched exactly
      {"codex-2", "codex: codex account authentication required to read rate limits", true, false},
      {"codex-3", "codex: Not Logged In", false, false},
      {"codex-4", "codex timed out", true, nullptr},
  };
  std::vector<Account> list;
  {
    auto status = account_status_lock();
    for (const Case& c : cases) {
      list.push_back(account(c.id));
      status.map()[c.id].error = c.error;
      if (c.data) status.map()[c.id].data = json::object();
    }
  }
  accounts_put(list);
  {
    auto records = default_signins_lock();
    records[kSigninCodex] = SigninRecord{"me@example.com", "plus", {}};
  }
  const json state = accounts_state(data_dir());
  ASSERT_EQ(state["list"].size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(state["list"][i]["id"], cases[i].id);
    EXPECT_EQ(state["list"][i]["signedIn"], cases[i].signed_in) << cases[i].id;
  }
  EXPECT_EQ(state["defaults"], json({{"claude", nullptr}, {"codex", "me@example.com"}}));
  EXPECT_EQ(state["installed"], json({{"claude", true}, {"codex", true}}));
  EXPECT_EQ(state["max"], 3);

  account_status_lock()->clear();  // never read yet
  EXPECT_EQ(accounts_state(data_dir())["list"][0]["signedIn"], nullptr);
  EXPECT_EQ(state.dump().substr(0, 12), R"({"defaults":)");
}

TEST(SignedOutText, MatchesTheSignedOutWordingsInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"Not Logged In", true},         {"login required", true},
      {"log in required", true},       {"AUTHENTICATION REQUIRED", true},
      {"you are not signed in", true}, {"logged out", false},
      {"loginrequired", false},        {"", false},
  };
  for (const auto& [text, match] : cases) EXPECT_EQ(signed_out_text_match(text), match) << text;
}

}  // namespace
}  // namespace tally
