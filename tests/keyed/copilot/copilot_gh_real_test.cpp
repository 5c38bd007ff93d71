// The Copilot read against the real GitHub CLI (Debian's gh, installed by scripts/setup), kept
// offline: GH_HOST names a loopback host, the token is a dummy, and HTTP_PROXY points gh at a
// loopback server that answers the user and billing paths like GitHub.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "keyed/copilot/copilot_read.h"
#include "keyed/github/github_test_support.h"
#include "support/closed_port.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"

namespace tally {
namespace {

// The fixed clock stands here, so the reports asked for are year=2025&month=3 and the answer's
// month is "2025-03".
constexpr int64_t kMarch15 = 1742040000000;  // 2025-03-15T12:00:00Z
// SetUp fails every test at once when this binary is not executable, instead of each test failing
// inside copilot_read.
constexpr const char* kGh = "/usr/bin/gh";
// Proxied requests carry the whole URL; the handler strips this prefix so paths compare directly
// with "user", kAi and kPremium.
constexpr const char* kHost = "http://api.github.localhost/";
constexpr const char* kAi = "users/octocat/settings/billing/ai_credit/usage?year=2025&month=3";
constexpr const char* kPremium =
    "users/octocat/settings/billing/premium_request/usage?year=2025&month=3";

// One canned answer. The scopes are always sent as X-OAuth-Scopes; the accepted scopes header is
// sent only when accepted is non-empty.
struct Served {
  int status = 200;
  std::string body;
  std::string scopes = "repo, user";  // X-OAuth-Scopes
  std::string accepted;               // X-Accepted-OAuth-Scopes; empty: none
};

Served reply(int status, std::string body, std::string scopes = "repo, user",
             std::string accepted = "") {
  return Served{status, std::move(body), std::move(scopes), std::move(accepted)};
}

// GitHub's API as gh reaches it through its proxy: requests arrive with the whole URL.
class GithubProxy {
 public:
  GithubProxy() {
    // Every GET is recorded with its Authorization and API version headers before it is answered.
    // The mutex guards paths_ and seen_, which the test thread also reads and writes through serve
    // and seen.
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::string path = req.target;
      if (path.rfind(kHost, 0) == 0) path = path.substr(std::string(kHost).size());
      // A path nobody served gets a GitHub-like 404, so an unexpected request still gets an answer
      // and shows up in seen.
      Served served = reply(404, R"({"message":"Not Found"})");
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({path, req.get_header_value("Authorization"),
                         req.get_header_value("X-GitHub-Api-Version")});
        if (auto it = paths_.find(path); it != paths_.end()) served = it->second;
      }
      res.status = served.status;
      res.set_header("X-OAuth-Scopes", served.scopes);
      if (!served.accepted.empty()) res.set_header("X-Accepted-OAuth-Scopes", served.accepted);
      res.set_content(served.body, "application/json; charset=utf-8");
    });
    // The server starts only after the handler is installed, so no request can arrive unhandled.
    server_.start();
  }
  // Serving a path again replaces its earlier answer.
  void serve(const std::string& path, Served served) {
    std::lock_guard lock(mutex_);
    paths_[path] = std::move(served);
  }
  struct Seen {
    std::string path, authorization, api_version;
  };
  // Returns a copy taken under the lock, so callers can inspect it while the server keeps running.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::string base() const { return server_.base(); }

 private:
  test::LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, Served> paths_;
  std::vector<Seen> seen_;
};

class CopilotRealGh : public testing::Test {
 protected:
  // Every test starts with a good user answer. HOME points at a fresh temp dir, so gh reads its
  // configuration from an empty directory, and PATH is cut down to the system directories.
  void SetUp() override {
    ASSERT_EQ(::access(kGh, X_OK), 0) << "the GitHub CLI (Debian package gh) is installed by "
                                         "scripts/setup";
    proxy_.serve("user", reply(200, R"({"login":"octocat","id":1})"));
    env_->set("HOME", tmp_.path().string());
    env_->set("PATH", "/usr/bin:/bin");
    env_->set("GH_HOST", "github.localhost");
    env_->set("GH_TOKEN", "dummy-token");
    env_->set("HTTP_PROXY", proxy_.base());
  }

  GithubProxy proxy_;
  test::TempDir tmp_;
  // env_ must be declared before scoped_env_, because members are built in declaration order and
  // scoped_env_ takes env_.
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_env_{env_};
  // The clock is pinned at kMarch15 for the whole test, so the month asked for never depends on
  // the real date.
  ScopedClock scoped_clock_{std::make_shared<FakeClock>(kMarch15)};
  test::ScopedSecrets secrets_;
  test::ScopedGithubSeams no_client_id_{{std::string(), "", ""}};
};

// The AI report's string and number quantities give used 12.5, included 10 and billed 2.5. The
// premium 404 comes with a covering scope, so it becomes null instead of an error.
TEST_F(CopilotRealGh, ReadsTheMonthsReports) {
  proxy_.serve(kAi, reply(200, R"({"usageItems":[{"product":"Copilot","unitType":"AI Credits",
                              "grossQuantity":"12.5","discountQuantity":10,"netQuantity":2.5}]})"));
  // The token's "user" covers the accepted "read:user": the premium report is simply absent.
  proxy_.serve(kPremium, reply(404, R"({"message":"Not Found"})", "repo, user", "read:user"));
  const Outcome got = copilot_read();
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(json_dump(*got.value),
            R"({"ai_credits":{"billed":2.5,"included":10.0,"used":12.5},"month":"2025-03",)"
            R"("premium_requests":null})");
  const auto seen = proxy_.seen();
  // Exactly three requests, in the order user, AI credits, premium. The Authorization header
  // carries GH_TOKEN, and the API version header is checked on the AI report.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "user");
  EXPECT_EQ(seen[1].path, kAi);
  EXPECT_EQ(seen[2].path, kPremium);
  EXPECT_EQ(seen[1].authorization, "token dummy-token");
  EXPECT_EQ(seen[1].api_version, "2026-03-10");
}

// The request counts show where the read stops: after the user on a 401, after the AI report when
// a scope is missing, and after both reports when neither has billing.
TEST_F(CopilotRealGh, WhatTheUserMustDo) {
  struct Case {
    const char* what;
    Served user, ai;
    std::string error;
    std::size_t requests;
  };
  const Case cases[] = {
      {"token refused",
       reply(401, R"({"message":"Bad credentials"})"),
       {},
       "copilot: gh is not logged in",
       1},
      {"scope missing for the first report", reply(200, R"({"login":"octocat"})"),
       reply(404, R"({"message":"Not Found"})", "repo", "read:user"),
       "copilot: needs scope read:user", 2},
      {"no Copilot billing", reply(200, R"({"login":"octocat"})"), reply(404, "{}"),
       "copilot: no personal Copilot billing", 3},
  };
  for (const auto& c : cases) {
    // A fresh proxy per case, so seen counts only this case's requests. The fixture's proxy_ keeps
    // running, but HTTP_PROXY now points here.
    GithubProxy proxy;
    env_->set("HTTP_PROXY", proxy.base());
    proxy.serve("user", c.user);
    proxy.serve(kAi, c.ai);
    EXPECT_EQ(copilot_read().error, c.error) << c.what;
    EXPECT_EQ(proxy.seen().size(), c.requests) << c.what;
  }
}

// With the proxy on a closed port, gh exits with status 1, and the error reports that exit code.
TEST_F(CopilotRealGh, GitHubOutOfReach) {
  const test::ClosedPort port;
  ASSERT_NE(port.port(), 0);
  env_->set("HTTP_PROXY", port.base());
  EXPECT_EQ(copilot_read().error, "copilot: gh failed (1)");
}

}  // namespace
}  // namespace tally
