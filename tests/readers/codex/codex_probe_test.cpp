#include "readers/codex/codex_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "run/process_test_support.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const EnvPair kNoPair{"CODEX_HOME", std::nullopt};

const std::string kInitialize =
    "{\"id\":0,\"method\":\"initialize\",\"params\":{\"clientInfo\":"
    "{\"name\":\"ombrisca\",\"title\":\"Ombrisca\",\"version\":\"0.1.0\"}}}\n";
const std::string kRateLimits =
    "{\"method\":\"initialized\",\"params\":{}}\n{\"id\":1,\"method\":\"account/rateLimits/"
    "read\"}\n";
const std::string kAccount = "{\"id\":2,\"method\":\"account/read\",\"params\":{}}\n";

// The fake tool on the PATH, with its state in the home folder's .codex.
class CodexProbe : public testing::Test {
 protected:
  void SetUp() override {
    env_->set("HOME", home_.path().string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    env_->set("SECRET_TOKEN", "kept");
    fs::create_directories(state());
  }
  fs::path state() const { return home_.path() / ".codex"; }
  void transcript(const std::string& text) { std::ofstream(state() / "transcript") << text; }
  std::string received(const fs::path& dir) const {
    return file_read(dir / "received").value_or("<none>");
  }

  test::TempDir home_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
};

TEST_F(CodexProbe, TranscriptsOfTheAppServer) {
  const std::string opening = "await 0\nsend {\"id\":0,\"result\":{}}\nawait 1\n";
  const std::string limits =
      "send {\"id\":1,\"result\":{\"rateLimits\":{\"planType\":\"plus\"}}}\n";
  struct Case {
    const char* name;
    std::string script;
    std::string error;  // empty: an answer with the fields below
    json limits = nullptr;
    std::optional<std::string> email = std::nullopt;
    std::optional<std::string> plan = std::nullopt;
  };
  const json plus = {{"rateLimits", {{"planType", "plus"}}}};
  const Case cases[] = {
      {"notifications, other ids and lines that are no answers are skipped",
       "notify 2\n" + opening +
           "notify 3\nsend {\"id\":7,\"result\":{}}\nsend not json\nsend [1]\n"
           "send {\"id\":\"1\",\"result\":{}}\nsend {\"id\":1.0,\"result\":{}}\n"
           "send {\"id\":-1,\"error\":{}}\n" +
           limits +
           "await 2\nnotify 1\nsend {\"id\":7}\nsend {\"id\":2,\"result\":{\"account\":"
           "{\"email\":\" me@example.com \",\"planType\":\"pro\"}}}\n",
       "", plus, "me@example.com", "pro"},
      {"an error with only a code", opening + "send {\"id\":1,\"error\":{\"code\":-32600}}\n",
       "codex: error"},
      {"an error of null", opening + "send {\"id\":1,\"error\":null,\"result\":{}}\n",
       "codex: error"},
      {"an error with its message",
       opening + "send {\"id\":1,\"error\":{\"code\":-32600,\"message\":\"codex account "
                 "authentication required to read rate limits\"}}\n",
       "codex: codex account authentication required to read rate limits"},
      {"no result and no account object",
       opening + "send {\"id\":1}\nawait 2\nsend {\"id\":2,\"result\":{\"account\":null}}\n", "",
       nullptr},
      {"an account the pickers refuse",
       opening + limits +
           "await 2\nsend {\"id\":2,\"result\":{\"account\":{\"email\":\"no at sign\","
           "\"planType\":\"\"}}}\n",
       "", plus},
      {"output ending during the account wait", opening + limits + "await 2\nexit 0\n", "", plus},
      {"closing before the first answer", "await 0\nexit 1\n", "codex closed"},
      {"closing before the rate limits", opening + "exit 0\n", "codex closed"},
      {"a line past the cap", "flood 3000000\n", "codex closed"},
  };
  // Waits far beyond what the fake takes to answer, even on a busy machine.
  const CodexProbeTimes far{30000ms, 20000ms};
  for (const auto& c : cases) {
    transcript(c.script);
    CodexProbeResult got = codex_app_server_probe(kNoPair, true, far);
    if (!c.error.empty()) {
      EXPECT_FALSE(got.answer) << c.name;
      EXPECT_EQ(got.error, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(got.answer) << c.name << ": " << got.error;
    EXPECT_EQ(got.answer->rate_limits, c.limits) << c.name;
    EXPECT_EQ(got.answer->email, c.email) << c.name;
    EXPECT_EQ(got.answer->plan, c.plan) << c.name;
  }
  // A silent account read ends at its own wait, which is meant to run out, long before the
  // deadline: the rate limits are the answer.
  transcript(opening + limits);
  CodexProbeResult silent = codex_app_server_probe(kNoPair, true, {far.deadline, 300ms});
  ASSERT_TRUE(silent.answer) << silent.error;
  EXPECT_EQ(silent.answer->rate_limits, plus);
  EXPECT_FALSE(silent.answer->email);
}

TEST_F(CodexProbe, RequestsAreWrittenByteForByte) {
  // Asked for the account, with the variable pointing the tool at an account folder.
  const fs::path account = home_.path() / "account";
  fs::create_directories(account);
  std::ofstream(account / "email") << "acct@example.com";
  CodexProbeResult got = codex_app_server_probe({"CODEX_HOME", account.string()}, true);
  ASSERT_TRUE(got.answer) << got.error;
  EXPECT_EQ(got.answer->email, "acct@example.com");
  EXPECT_EQ(got.answer->plan, "plus");
  EXPECT_EQ((*got.answer).rate_limits["rateLimits"]["primary"]["windowDurationMins"], 300);
  EXPECT_EQ(received(account), kInitialize + kRateLimits + kAccount);
  EXPECT_EQ(file_read(account / "calls").value_or(""), "app-server\n");
  // The inherited environment plus the pair.
  const std::string child_env = file_read(account / "env").value_or("");
  EXPECT_NE(child_env.find("SECRET_TOKEN=kept\n"), std::string::npos);
  EXPECT_NE(child_env.find("CODEX_HOME=" + account.string() + "\n"), std::string::npos);

  // Not asked: the usual folder, and no account request.
  got = codex_app_server_probe(kNoPair, false);
  ASSERT_TRUE(got.answer) << got.error;
  EXPECT_FALSE(got.answer->email);
  EXPECT_EQ(received(state()), kInitialize + kRateLimits);
  EXPECT_EQ(file_read(state() / "env").value_or("").find("CODEX_HOME"), std::string::npos);
}

TEST_F(CodexProbe, RateLimitsLateInTheDeadlineLeaveTheAccountWaitCutShort) {
  transcript(
      "await 0\nsend {\"id\":0,\"result\":{}}\nawait 1\nsleep 1.5\n"
      "send {\"id\":1,\"result\":{}}\nawait 2\nsleep 30\n");
  // The deadline is meant to run out during the account wait, so the rate limits must come
  // before it: a machine too busy for that within 3 s tries again with a longer one.
  constexpr auto kAccountWait = 30s;
  CodexProbeResult got;
  std::chrono::steady_clock::duration took{};
  for (auto deadline = 3000ms;; deadline *= 2) {
    const auto started = std::chrono::steady_clock::now();
    got = codex_app_server_probe(kNoPair, true, {deadline, kAccountWait});
    took = std::chrono::steady_clock::now() - started;
    if (received(state()).ends_with(kAccount) || deadline >= 12000ms) break;
  }
  EXPECT_FALSE(got.answer);
  EXPECT_EQ(got.error, "codex timed out");
  EXPECT_LT(took, kAccountWait);  // the deadline cut the account's wait short
  // The rate limits had arrived: the account was asked for.
  EXPECT_EQ(received(state()), kInitialize + kRateLimits + kAccount);
}

TEST_F(CodexProbe, HungServerIsKilledWithItsGroupAtTheDeadline) {
  transcript("hang\n");
  const std::string grandchild = (state() / "grandchild.pid").string();
  CodexProbeResult got =
      testing_support::run_until_hung(grandchild, [](std::chrono::milliseconds limit) {
        return codex_app_server_probe(kNoPair, false, {limit, 300ms});
      });
  EXPECT_EQ(got.error, "codex timed out");
  auto pid = testing_support::file_wait(grandchild);
  ASSERT_TRUE(pid);
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*pid)));
}

TEST_F(CodexProbe, SignedOutToolAndFloodOfNotifications) {
  // A deadline of the test's own, far beyond what the flood below takes even on a slow machine:
  // only a probe that stops reading ends at it.
  const CodexProbeTimes roomy{60000ms, 3000ms};
  std::ofstream(state() / "signin") << "out";
  EXPECT_EQ(codex_app_server_probe(kNoPair, true, roomy).error,
            "codex: codex account authentication required to read rate limits");

  // Before each answer, more lines than a round count and more bytes than the longest line the
  // probe takes, many pipes full: each line is read, found short enough and skipped.
  static_assert(1200u * 1024 > kCodexLineMax);
  transcript(
      "await 0\nnotify 1200 1024\nsend {\"id\":0,\"result\":{}}\nawait 1\nnotify 1200 1024\n"
      "send {\"id\":1,\"result\":{\"n\":1}}\n");
  CodexProbeResult got = codex_app_server_probe(kNoPair, false, roomy);
  ASSERT_TRUE(got.answer) << got.error;
  EXPECT_EQ(got.answer->rate_limits, json({{"n", 1}}));
}

}  // namespace
}  // namespace tally
