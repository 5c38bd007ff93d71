// The Copilot read through the fake gh under tests/fixtures/bin (what the real gh cannot be made
// to do, and request counts), and through the program's own tokens against a loopback GitHub.
#include "keyed/copilot/copilot_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "keyed/github/github_test_support.h"
#include "keyed/github/github_tokens.h"
#include "run/process_test_support.h"
#include "support/installed_sources.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Instant the fixture's FakeClock starts at; kAiPath and kPremiumPath ask for the year and month
// it falls in.
constexpr int64_t kReadMarch15 = 1742040000000;  // 2025-03-15T12:00:00Z
// Error of a read with the program's own tokens once the access token is rejected and no refresh
// can replace it.
constexpr const char* kExpired = "copilot: app sign-in expired (not signed in)";
// Targets as the fake gh writes them to its calls file; the loopback GitHub sees the same paths
// with an /api/ prefix.
constexpr const char* kAiPath = "users/octocat/settings/billing/ai_credit/usage?year=2025&month=3";
constexpr const char* kPremiumPath =
    "users/octocat/settings/billing/premium_request/usage?year=2025&month=3";

// Raw reply shaped as gh api --include prints it: status line, JSON content type, extra headers,
// blank line, body. Extra headers are pasted in as given, so each one needs its own CRLF.
std::string gh_reply(int status, const std::string& body, const std::string& headers = "") {
  return "HTTP/2.0 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
         headers + "\r\n" + body;
}

// A wall clock that moves on by a millisecond each time it is read.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(int64_t start) : next_(start) {}
  // fetch_add returns the value before adding, so the first read gives start and each later read
  // gives one millisecond more.
  int64_t wall_ms() const override { return next_.fetch_add(1); }
  std::chrono::steady_clock::time_point mono() const override {
    return std::chrono::steady_clock::now();
  }

 private:
  // Mutable and atomic so the const wall_ms can advance it.
  mutable std::atomic<int64_t> next_;
};

// Fixture for reads through gh. HOME holds the fake gh's state directory, PATH starts at the
// fixture bin, and the clock stands at kReadMarch15. An empty client id keeps the program's own
// sign-in off unless a case installs one.
class CopilotRead : public testing::Test {
 protected:
  // set() writes into the state directory, so it must exist first; fixtures_bin leads PATH so its
  // gh is the one found.
  void SetUp() override {
    fs::create_directories(state());
    fs::create_directories(empty_bin());
    env_->set("HOME", home().string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
  }
  fs::path home() const { return tmp_.path() / "home"; }
  // Where the fake gh finds its mode and its scripted replies, named after a report with .exit and
  // .err variants, and where it leaves its calls, args and env records.
  fs::path state() const { return home() / ".gh-fake"; }
  fs::path empty_bin() const { return tmp_.path() / "bin"; }
  void set(const std::string& name, const std::string& value) {
    std::ofstream(state() / name) << value;
  }
  // Clears both replies and records, so a looped case sees neither an earlier case's answers nor
  // its calls.
  void reset_fake() {
    fs::remove_all(state());
    fs::create_directories(state());
  }
  std::vector<std::string> calls() const {
    return testing_support::split(file_read(state() / "calls").value_or(""), '\n');
  }
  void without_gh() { env_->set("PATH", empty_bin().string()); }

  test::TempDir tmp_;
  // Members are built in declaration order: env_ exists before scoped_env_ installs it, and clock_
  // exists before scoped_clock_.
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_env_{env_};
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(kReadMarch15);
  ScopedClock scoped_clock_{clock_};
  test::ScopedSecrets secrets_;
  // With an empty client id, reads go through gh alone and stored tokens are not looked up.
  test::ScopedGithubSeams no_client_id_{{std::string(), "", ""}};
};

TEST_F(CopilotRead, BothReportsOfTheMonthThroughGh) {
  set("ai_credit", gh_reply(200, R"({"usageItems":[{"product":"Copilot","grossQuantity":"12.5",
                        "discountQuantity":10,"netQuantity":2.5}]})"));
  set("premium_request", gh_reply(200, R"({"usageItems":[{"sku":"Copilot Premium Request",
                                          "grossQuantity":7,"netQuantity":0}]})"));
  const Outcome got = copilot_read();
  ASSERT_TRUE(got.value) << got.error;
  // The AI item's string grossQuantity "12.5" gives used 12.5, discountQuantity 10 gives included
  // 10.0, and netQuantity 2.5 gives billed 2.5. The premium item lacks discountQuantity, so its
  // included is 0.0.
  EXPECT_EQ(json_dump(*got.value),
            R"({"ai_credits":{"billed":2.5,"included":10.0,"used":12.5},"month":"2025-03",)"
            R"("premium_requests":{"billed":0.0,"included":0.0,"used":7.0}})");
  EXPECT_EQ(calls(), (std::vector<std::string>{"user", kAiPath, kPremiumPath}));
  // The args file keeps only the last run, which is the premium report.
  EXPECT_EQ(file_read(state() / "args"),
            std::string("api --method GET --include -H Accept: application/vnd.github+json -H "
                        "X-GitHub-Api-Version: 2026-03-10 ") +
                kPremiumPath + "\n");
  EXPECT_EQ(file_read(state() / "env"),
            "GH_PROMPT_DISABLED=1 GH_NO_UPDATE_NOTIFIER=1 NO_COLOR=1 GH_PAGER= "
            "GH_SPINNER_DISABLED=1\n");
}

// The run count shows where the read stopped: a failing user lookup stops after one run, and a
// sign-in or scope refusal of the first report after two. Any other outcome takes three runs, the
// premium report included.
TEST_F(CopilotRead, WhatEndsTheReadAndHowManyRunsItTook) {
  const std::string items = R"({"usageItems":[{"product":"Copilot","grossQuantity":1}]})";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string result;  // error text, or "answer"
    std::size_t runs;
  };
  // A forty-character login is refused, and the scope case is told apart by the text in
  // ai_credit.err. A failing AI report with an answering premium one still ends in the AI report's
  // HTTP error, while an answering AI report with a failing premium one gives an answer.
  const Case cases[] = {
      {"no sign-in: exit 4 and nothing printed",
       {{"mode", "auth"}},
       "copilot: gh is not logged in",
       1},
      {"user with a login that is not one",
       {{"user", gh_reply(200, R"({"login":")" + std::string(40, 'a') + R"("})")}},
       "copilot: unexpected answer, fields login",
       1},
      {"first billing report refused for sign-in",
       {{"ai_credit", gh_reply(401, "{}")}, {"ai_credit.exit", "1"}},
       "copilot: gh is not logged in",
       2},
      {"first billing report needs a scope",
       {{"ai_credit", ""},
        {"ai_credit.err", "To request it, run:  gh auth refresh -h github.com -s read:user\n"},
        {"ai_credit.exit", "1"}},
       "copilot: needs scope read:user",
       2},
      {"first billing report failed otherwise",
       {{"ai_credit", gh_reply(500, R"({"message":"boom"})")},
        {"ai_credit.exit", "1"},
        {"premium_request", gh_reply(200, items)}},
       "copilot: HTTP 500",
       3},
      {"no report found", {}, "copilot: no personal Copilot billing", 3},
      {"AI credits found, premium report failing",
       {{"ai_credit", gh_reply(200, items)},
        {"premium_request", ""},
        {"premium_request.exit", "1"}},
       "answer",
       3},
  };
  for (const auto& c : cases) {
    reset_fake();
    for (const auto& [name, value] : c.files) set(name, value);
    const Outcome got = copilot_read();
    // Success is reduced to the word "answer", so only error texts are compared.
    EXPECT_EQ(got.value ? "answer" : got.error, c.result) << c.what;
    EXPECT_EQ(calls().size(), c.runs) << c.what;
  }
}

TEST_F(CopilotRead, RunsEndAtTheDeadlineAndOutputIsCapped) {
  // The fake writes "env" after it recorded its call, just before it hangs.
  const Outcome hung = testing_support::run_until_hung((state() / "env").string(),
                                                       [&](std::chrono::milliseconds limit) {
                                                         reset_fake();
                                                         set("mode", "hang");
                                                         return copilot_read(limit);
                                                       });
  EXPECT_EQ(hung.error, "copilot: gh timed out");
  // The read stops at the first timeout instead of going on to the reports.
  EXPECT_EQ(calls().size(), 1u);
  reset_fake();
  set("mode", "flood");
  // With the default limit, oversized output has an error of its own, not a timeout.
  EXPECT_EQ(copilot_read().error, "copilot: gh answer too long");
}

TEST_F(CopilotRead, OneInstantChoosesAndLabelsTheMonth) {
  // The read starts a millisecond before April (UTC) and every later look at the clock is in
  // April: the report asked for and the label must still agree.
  ScopedClock stepping(std::make_shared<SteppingClock>(1743465599999));  // 2025-03-31T23:59:59.999Z
  set("ai_credit", gh_reply(200, R"({"usageItems":[{"product":"Copilot","grossQuantity":1}]})"));
  const Outcome got = copilot_read();
  ASSERT_TRUE(got.value) << got.error;
  ASSERT_EQ(calls().size(), 3u);
  // calls()[1] is the AI report. Its month and the label must both come from the first clock read,
  // since every later read already falls in the next month.
  EXPECT_EQ(calls()[1], kAiPath);
  EXPECT_EQ(got.value->at("month"), "2025-03");
}

TEST_F(CopilotRead, WithoutGhAndWithoutAClientIdStoredTokensDoNotCount) {
  without_gh();
  secrets_.put(R"({"access":"gho_a"})");
  // Neither read consults the secret store, as lookups staying at zero shows.
  EXPECT_EQ(copilot_read().error, "GitHub CLI is not installed");
  EXPECT_EQ(copilot_app_read().error, "copilot: GitHub sign-in is not set up");
  EXPECT_EQ(secrets_.store.lookups, 0);
}

TEST_F(CopilotRead, DetectedWithGhOrWithLoadedTokensInABuildWithAClientId) {
  test::SavedSources saved;
  saved.install();
  const auto detect = source_entry(kCopilot).detect;
  ASSERT_TRUE(detect);
  struct Case {
    bool gh;
    bool client_id;
    int slot;  // 0 absent, 1 holds tokens, 2 not loaded yet
    bool want;
  };
  // gh on PATH detects on its own. Without gh, detection needs both a client id and a slot already
  // loaded with tokens.
  const Case cases[] = {
      {true, false, 2, true}, {false, false, 1, false}, {false, true, 2, false},
      {false, true, 1, true}, {false, true, 0, false},
  };
  for (const auto& c : cases) {
    env_->set("PATH", c.gh ? testing_support::fixtures_bin() : empty_bin().string());
    test::ScopedGithubSeams seams({c.client_id ? "Iv1.test" : "", "", ""});
    keystore_cache_reset();
    if (c.slot == 1) secrets_.put(R"({"access":"gho_a"})");
    // Loads the slot, which then holds the tokens put above (slot 1) or is found absent (slot 0).
    if (c.slot != 2) keystore_get(credential_target(kSlotGitHub));
    EXPECT_EQ(detect(), c.want) << c.gh << c.client_id << c.slot;
    secrets_.store.clear("Tallymere GitHub", "copilot-token");
  }
}

// The program's own tokens against a loopback GitHub, gh absent unless a case puts it back.
class CopilotAppRead : public CopilotRead {
 protected:
  // gh leaves PATH. The premium report stays unscripted, which the first test sees as
  // premium_requests null.
  void SetUp() override {
    CopilotRead::SetUp();
    without_gh();
    fake_.script("/api/user", {{200, R"({"login":"octocat"})"}});
    fake_.script(std::string("/api/") + kAiPath,
                 {{200, R"({"usageItems":[{"product":"Copilot","grossQuantity":3}]})"}});
  }
  // Tokens fields as the cases below use them: access token, refresh token, access expiry, refresh
  // expiry.
  void store(const Tokens& tokens) { secrets_.put(github_tokens_write(tokens)); }
  std::optional<Tokens> stored() {
    auto item = secrets_.github_item();
    return item ? github_tokens_parse(*item) : std::nullopt;
  }

  test::GithubFake fake_;
  test::ScopedGithubSeams seams_{{std::string("Iv1.test"), fake_.web(), fake_.api()}};
  const std::string user_ = "/api/user";
  const std::string ai_ = std::string("/api/") + kAiPath;
  const std::string premium_ = std::string("/api/") + kPremiumPath;
  const std::string refresh_ = "/web/login/oauth/access_token";
};

TEST_F(CopilotAppRead, ReadsTheReportsWithTheAccessToken) {
  store({"gho_a", std::nullopt, std::nullopt, std::nullopt});
  const Outcome got = copilot_read();
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(json_dump(*got.value),
            R"({"ai_credits":{"billed":0.0,"included":0.0,"used":3.0},"month":"2025-03",)"
            R"("premium_requests":null})");
  const auto log = fake_.log();
  EXPECT_EQ(fake_.targets(), (std::vector<std::string>{user_, ai_, premium_}));
  // Every request carries the access token as a bearer token, plus the same Accept and API version
  // headers as the gh runs.
  for (const auto& r : log) {
    EXPECT_EQ(r.authorization, "Bearer gho_a");
    EXPECT_EQ(r.accept, "application/vnd.github+json");
    EXPECT_EQ(r.api_version, "2026-03-10");
  }
}

TEST_F(CopilotAppRead, RefreshesAndStoresTheNewTokensAtOnce) {
  const std::string fresh = R"({"access_token":"gho_new","refresh_token":"ghr_new"})";
  const Tokens old_tokens{"gho_a", "ghr_a", std::nullopt, std::nullopt};
  const Tokens new_tokens{"gho_new", "ghr_new", std::nullopt, std::nullopt};
  struct Case {
    const char* what;
    Tokens tokens;
    std::vector<test::GithubFake::Reply> user;
    std::string result;  // error text, or "answer"
    std::vector<std::string> targets;
    std::optional<Tokens> stored;
  };
  // An access token 59 s from expiry is refreshed before the first request. A 401 allows one
  // refresh and one retry, and never a second refresh. With no refresh token, or one whose expiry
  // equals now, nothing is refreshed and the stored tokens stay as they were.
  const Case cases[] = {
      {"access token about to expire",
       {"gho_a", "ghr_a", kReadMarch15 + 59000, std::nullopt},
       {{200, R"({"login":"octocat"})"}},
       "answer",
       {refresh_, user_, ai_, premium_},
       new_tokens},
      {"rejected once",
       old_tokens,
       {{401, "{}"}, {200, R"({"login":"octocat"})"}},
       "answer",
       {user_, refresh_, user_, ai_, premium_},
       new_tokens},
      {"rejected again after the refresh",
       old_tokens,
       {{401, "{}"}},
       kExpired,
       {user_, refresh_, user_},
       new_tokens},
      // The refresh token is spent: the new one is kept though the read then fails.
      {"user failing after the refresh",
       old_tokens,
       {{401, "{}"}, {500, "{}"}},
       "copilot: HTTP 500",
       {user_, refresh_, user_},
       new_tokens},
      {"rejected without a refresh token",
       {"gho_a", std::nullopt, std::nullopt, std::nullopt},
       {{401, "{}"}},
       kExpired,
       {user_},
       Tokens{"gho_a", std::nullopt, std::nullopt, std::nullopt}},
      {"refresh token expired",
       {"gho_a", "ghr_a", std::nullopt, kReadMarch15},
       {{401, "{}"}},
       kExpired,
       {user_},
       Tokens{"gho_a", "ghr_a", std::nullopt, kReadMarch15}},
  };
  // A fake and seams per case keep targets() to this case's requests, and the cache reset makes
  // the read see the tokens stored next.
  for (const auto& c : cases) {
    test::GithubFake fake;
    test::ScopedGithubSeams seams({std::string("Iv1.test"), fake.web(), fake.api()});
    fake.script("/api/user", c.user);
    fake.script(ai_, {{200, R"({"usageItems":[{"product":"Copilot","grossQuantity":3}]})"}});
    fake.script(refresh_, {{200, fresh}});
    keystore_cache_reset();
    store(c.tokens);
    const Outcome got = copilot_read();
    EXPECT_EQ(got.value ? "answer" : got.error, c.result) << c.what;
    EXPECT_EQ(fake.targets(), c.targets) << c.what;
    EXPECT_EQ(stored(), c.stored) << c.what;
  }
}

TEST_F(CopilotAppRead, TakenWhenGhIsNotSignedIn) {
  env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
  set("mode", "auth");
  // Without tokens of its own the program has only gh's answer.
  EXPECT_EQ(copilot_read().error, "copilot: gh is not logged in");
  store({"gho_a", std::nullopt, std::nullopt, std::nullopt});
  // Clears the key store cache so the second read looks up the tokens just stored.
  keystore_cache_reset();
  const Outcome got = copilot_read();
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(calls().size(), 2u);  // one gh run per read
}

}  // namespace
}  // namespace tally
