#include "readers/claude/claude_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "readers/claude/claude_locator.h"
#include "run/exe_finder.h"
#include "run/process_test_support.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fake tool on the PATH, a home of its own, and variables that must not reach the tool.
class ClaudeProbes : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(tmp_dir());
    env_->set("HOME", home().string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    env_->set("TMPDIR", tmp_dir().string());
    env_->set("SECRET_TOKEN", "hush");
    env_->set("CLAUDE_CONFIG_DIR", (tmp_.path() / "elsewhere").string());
  }
  fs::path home() const { return tmp_.path() / "home"; }
  fs::path tmp_dir() const { return tmp_.path() / "tmp"; }
  fs::path state() const { return home() / ".claude"; }
  // Writes one of the fake tool's settings into a state folder.
  static void set(const fs::path& dir, const std::string& name, const std::string& value) {
    fs::create_directories(dir);
    std::ofstream(dir / name) << value;
  }
  static std::string read(const fs::path& path) { return file_read(path).value_or(""); }
  static std::string last_line(const fs::path& path) {
    auto lines = testing_support::split(read(path), '\n');
    return lines.empty() ? "" : lines.back();
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
};

TEST_F(ClaudeProbes, SignInStatusAsTheToolReportsIt) {
  struct Case {
    const char* signin;
    std::optional<uint8_t> status;
    std::optional<std::string> email;
    std::optional<std::string> plan;
  };
  const Case cases[] = {
      {"in", 0, "user@example.com", "max"},
      {"other", 1, "user@example.com", std::nullopt},
      {"out", 2, std::nullopt, std::nullopt},  // the tool exits 1 here; that decides nothing
      {"junk", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    set(state(), "signin", c.signin);
    auto got = claude_auth_status_probe(claude_default_pair(), 10s);
    ASSERT_EQ(got.has_value(), c.status.has_value()) << c.signin;
    if (got) {
      EXPECT_EQ(got->status, *c.status) << c.signin;
      EXPECT_EQ(got->email, c.email) << c.signin;
      EXPECT_EQ(got->plan, c.plan) << c.signin;
    }
  }
  EXPECT_EQ(last_line(state() / "calls"), "auth status");
  // A cleaned environment, in the temporary folder.
  const std::string child_env = read(state() / "env");
  EXPECT_NE(child_env.find("HOME=" + home().string() + "\n"), std::string::npos);
  EXPECT_EQ(child_env.find("SECRET_TOKEN"), std::string::npos);
  EXPECT_EQ(child_env.find("CLAUDE_CONFIG_DIR"), std::string::npos);
  EXPECT_EQ(read(state() / "cwd"), tmp_dir().string() + "\n");
}

TEST_F(ClaudeProbes, PairPointsTheToolAtAnAccountFolder) {
  const fs::path account = tmp_.path() / "account";
  set(account, "signin", "in");
  set(account, "email", "  acct@example.com ");
  set(state(), "signin", "out");
  const EnvPair pair{"CLAUDE_CONFIG_DIR", account.string()};

  auto status = claude_auth_status_probe(pair, 10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 0);
  EXPECT_EQ(status->email, "acct@example.com");
  EXPECT_NE(read(account / "env").find("CLAUDE_CONFIG_DIR=" + account.string() + "\n"),
            std::string::npos);

  auto usage = claude_usage_probe(pair);
  ASSERT_TRUE(usage.value) << usage.error;
  EXPECT_EQ((*usage.value)["fiveHour"]["used_percentage"], 37.0);

  // The usual account: nothing added, so the tool uses its own folder.
  EXPECT_EQ(claude_usage_probe(claude_default_pair()).error, "not signed in");
  EXPECT_EQ(last_line(state() / "calls"),
            "-p /usage --output-format json --no-session-persistence");
}

TEST_F(ClaudeProbes, UsageAnswersOfTheTool) {
  set(state(), "signin", "in");
  const std::string not_json = "Error: the usage screen could not be shown\n";
  struct Case {
    const char* usage;
    std::string error;  // empty: the usage windows
  };
  const Case cases[] = {
      {"limits", ""},
      {"nolimits", "no limits"},
      {"out", "not signed in"},
      {"notjson",
       "unreadable answer (not JSON, exit 1, " + std::to_string(not_json.size()) + " bytes)"},
      {"empty", "unreadable answer (empty, exit 0, 3 bytes)"},
      {"huge",
       "unreadable answer (not JSON, exit 0, " + std::to_string(11 + 5000000 + 3) + " bytes)"},
  };
  claude_probe_pid() = 0;
  for (const auto& c : cases) {
    set(state(), "usage", c.usage);
    auto got = claude_usage_probe(claude_default_pair());
    if (c.error.empty()) {
      ASSERT_TRUE(got.value) << got.error;
      const json& usage = *got.value;
      EXPECT_EQ(usage["fiveHour"]["used_percentage"], 37.0);
      EXPECT_TRUE(usage["fiveHour"]["resets_at"].is_number_integer());
      EXPECT_EQ(usage["sevenDay"]["used_percentage"], 12.0);
      EXPECT_EQ(usage["models"][0]["name"], "Opus");
      EXPECT_TRUE(usage["models"][0]["resets_at"].is_null());
    } else {
      EXPECT_FALSE(got.value) << c.usage;
      EXPECT_EQ(got.error, c.error) << c.usage;
    }
  }
  EXPECT_NE(claude_probe_pid().load(), 0u);
  // Terminal escapes and personal data stay out of the error text.
  set(state(), "usage", "escapes");
  auto escapes = claude_usage_probe(claude_default_pair());
  EXPECT_EQ(escapes.error.rfind("unreadable answer (not JSON, exit 2, ", 0), 0u) << escapes.error;
  EXPECT_EQ(escapes.error.find('\x1b'), std::string::npos);
  EXPECT_EQ(escapes.error.find("example.com"), std::string::npos);
}

TEST_F(ClaudeProbes, HungToolIsKilledWithItsGrandchild) {
  // Sign-in status: the caller's time-out; usage: the deadline. Each is meant to run out,
  // once the tool hangs with its grandchild started.
  const std::string grandchild = (state() / "grandchild.pid").string();
  set(state(), "signin", "hang");
  std::chrono::milliseconds limit{};
  std::chrono::steady_clock::duration took{};
  const bool answered = testing_support::run_until_hung(grandchild, [&](auto time_out) {
    limit = time_out;
    const auto started = std::chrono::steady_clock::now();
    const bool any = claude_auth_status_probe(claude_default_pair(), time_out).has_value();
    took = std::chrono::steady_clock::now() - started;
    return any;
  });
  EXPECT_FALSE(answered);
  EXPECT_LT(took, limit + 2s);
  auto pid = testing_support::file_wait(grandchild);
  ASSERT_TRUE(pid);
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*pid)));

  fs::remove(grandchild);
  set(state(), "signin", "in");
  set(state(), "usage", "hang");
  EXPECT_EQ(testing_support::run_until_hung(grandchild,
                                            [](std::chrono::milliseconds deadline) {
                                              return claude_usage_probe(claude_default_pair(),
                                                                        deadline);
                                            })
                .error,
            "Claude Code timed out");
  pid = testing_support::file_wait(grandchild);
  ASSERT_TRUE(pid);
  EXPECT_TRUE(testing_support::process_ended_wait(std::stoi(*pid)));
}

TEST_F(ClaudeProbes, MissingOrUnstartableTool) {
  for (const char* dir : kToolSystemDirs) {
    if (fs::exists(fs::path(dir) / "claude")) GTEST_SKIP() << "a system copy of the tool exists";
  }
  env_->set("PATH", "/usr/bin:/bin");
  EXPECT_FALSE(claude_auth_status_probe(claude_default_pair(), 10s));
  EXPECT_EQ(claude_usage_probe(claude_default_pair()).error, "Claude Code is not installed");

  // Found, but it cannot be started: the system's own text.
  fs::create_directories(home() / ".local/bin");
  std::ofstream(home() / ".local/bin/claude") << "#!/bin/sh\n";
  ::chmod((home() / ".local/bin/claude").c_str(), 0644);
  EXPECT_FALSE(claude_auth_status_probe(claude_default_pair(), 10s));
  EXPECT_EQ(claude_usage_probe(claude_default_pair()).error, "Permission denied");
}

TEST(ClaudeSignIn, StatusFromTheAnswer) {
  struct Case {
    const char* out;
    std::optional<uint8_t> status;
    std::optional<std::string> email;
    std::optional<std::string> plan;
  };
  const std::string long_local(250, 'a');
  const std::string at_254 = long_local + "@b.c";  // 254 bytes
  const std::string at_255 = long_local + "a@b.c";
  const std::string plan_40(40, 'p');
  const std::string cases_email_254 =
      R"({"loggedIn":true,"authMethod":"claude.ai","email":")" + at_254 + R"("})";
  const std::string cases_email_255 =
      R"({"loggedIn":true,"authMethod":"claude.ai","email":")" + at_255 + R"("})";
  const std::string cases_plan_40 = R"({"loggedIn":true,"subscriptionType":")" + plan_40 + R"("})";
  const std::string cases_plan_41 = R"({"loggedIn":true,"subscriptionType":")" + plan_40 + R"(p"})";
  const Case cases[] = {
      {R"({"loggedIn":true,"authMethod":"claude.ai","email":"u@x.io","subscriptionType":"pro"})", 0,
       "u@x.io", "pro"},
      {"\n  {\"loggedIn\":true,\"authMethod\":\"api_key\",\"email\":\"  a@b.c \"}  \n", 1, "a@b.c",
       std::nullopt},
      {R"({"loggedIn":true})", 1, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"authMethod":"Claude.ai"})", 1, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"authMethod":7})", 1, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"email":"a b@c.d"})", 1, std::nullopt, std::nullopt},
      {"{\"loggedIn\":true,\"email\":\"a\xC2\xA0"
       "b@c.d\"}",
       1, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"email":"nobody"})", 1, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"email":5})", 1, std::nullopt, std::nullopt},
      {cases_email_254.c_str(), 0, at_254, std::nullopt},
      {cases_email_255.c_str(), 0, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"subscriptionType":""})", 1, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"subscriptionType":"   "})", 1, std::nullopt, std::nullopt},
      {R"({"loggedIn":true,"subscriptionType":" team "})", 1, std::nullopt, "team"},
      {cases_plan_40.c_str(), 1, std::nullopt, plan_40},
      {cases_plan_41.c_str(), 1, std::nullopt, std::nullopt},
      // Signed out: neither e-mail nor plan, whatever else it says.
      {R"({"loggedIn":false,"authMethod":"claude.ai","email":"u@x.io","subscriptionType":"pro"})",
       2, std::nullopt, std::nullopt},
      // No boolean loggedIn: no status.
      {R"({"loggedIn":"true"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"authMethod":"claude.ai"})", std::nullopt, std::nullopt, std::nullopt},
      {R"([{"loggedIn":true}])", std::nullopt, std::nullopt, std::nullopt},
      {"Not logged in", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = auth_status_parse(c.out);
    ASSERT_EQ(got.has_value(), c.status.has_value()) << c.out;
    if (!got) continue;
    EXPECT_EQ(got->status, *c.status) << c.out;
    EXPECT_EQ(got->email, c.email) << c.out;
    EXPECT_EQ(got->plan, c.plan) << c.out;
  }
}

}  // namespace
}  // namespace tally
