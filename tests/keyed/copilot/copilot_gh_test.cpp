/*
 * Tests the gh-facing helpers without running gh. copilot_api_path builds the API path for a
 * request or refuses it. gh_output_parse splits what gh prints (status line, headers, body) into a
 * status, scopes and JSON. gh_run_judge turns one run, meaning its output, its stderr, its exit
 * code (none when ended by a signal) and a cut flag, into an answer or a user-facing error. A
 * status line in the output takes precedence over sign-in hints, and the scope headers decide
 * whether a 404 means a missing scope.
 */
#include "keyed/copilot/copilot_gh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

using Scopes = std::optional<std::vector<std::string>>;

// Logins of 1 to 39 characters are accepted when they do not start with a hyphen; "../x" is
// refused. Years run from 2000 to 2100 and months from 1 to 12. Every refusal gives the same
// "copilot: not asked" text and no path.
TEST(CopilotApiPath, BillingPathsOnlyForAGoodLoginAndMonth) {
  struct Case {
    CopilotRequest request;
    const char* path;  // nullptr: refused
  };
  const Case cases[] = {
      {CopilotRequest::user(), "user"},
      {CopilotRequest::ai_credit("octo-cat", 2025, 3),
       "users/octo-cat/settings/billing/ai_credit/usage?year=2025&month=3"},
      {CopilotRequest::premium_request("o", 2100, 12),
       "users/o/settings/billing/premium_request/usage?year=2100&month=12"},
      {CopilotRequest::ai_credit(std::string(39, 'a'), 2000, 1),
       "users/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/settings/billing/ai_credit/usage?year=2000&"
       "month=1"},
      {CopilotRequest::ai_credit(std::string(40, 'a'), 2025, 3), nullptr},
      {CopilotRequest::ai_credit("-octo", 2025, 3), nullptr},
      {CopilotRequest::ai_credit("../x", 2025, 3), nullptr},
      {CopilotRequest::ai_credit("", 2025, 3), nullptr},
      {CopilotRequest::ai_credit("octo", 1999, 3), nullptr},
      {CopilotRequest::ai_credit("octo", 2101, 3), nullptr},
      {CopilotRequest::premium_request("octo", 2025, 0), nullptr},
      {CopilotRequest::premium_request("octo", 2025, 13), nullptr},
  };
  for (const auto& c : cases) {
    // The login is printed with each failure, since it is what tells the cases apart.
    const ApiPath got = copilot_api_path(c.request);
    if (c.path == nullptr) {
      EXPECT_EQ(got.error, "copilot: not asked") << c.request.login;
      EXPECT_FALSE(got.path);
    } else {
      EXPECT_EQ(got.path, c.path);
    }
  }
}

// The status line may end in LF or CRLF and may follow a byte-order mark. A "+404" status is read
// as 404, but a status above 65535 or a missing one makes the whole parse fail. Header names match
// in any case, and lines without a colon are skipped. The last X-OAuth-Scopes header wins, split
// on commas with blanks trimmed and empty entries dropped. A body that is not JSON, or no body at
// all, reads as null.
TEST(CopilotGhOutput, StatusHeadersAndBody) {
  struct Case {
    std::string out;
    // A missing status means gh_output_parse returns nothing, so no other field is compared.
    std::optional<uint16_t> status;  // nothing: no status line
    Scopes scopes;
    std::vector<std::string> accepted;
    json body;
  };
  const Case cases[] = {
      // As gh prints it: the status line ends in LF, the headers in CRLF.
      {"HTTP/1.0 200 OK\nContent-Type: application/json\r\nX-Oauth-Scopes: repo, user\r\n\r\n"
       "{\"login\":\"octo\"}",
       200,
       Scopes{{"repo", "user"}},
       {},
       json{{"login", "octo"}}},
      {"\xEF\xBB\xBFHTTP/2.0 +404 Not Found\r\n\r\n{}", 404, std::nullopt, {}, json::object()},
      {"HTTP/2.0 70000 Odd\r\n\r\n{}", std::nullopt, std::nullopt, {}, json()},
      {"HTTP/1.1\r\n\r\n{}", std::nullopt, std::nullopt, {}, json()},
      {"{\"login\":\"octo\"}", std::nullopt, std::nullopt, {}, json()},
      {"HTTP/1.1 403 Forbidden\r\nno colon here\r\n  X-OAuth-Scopes : , repo ,,gist \r\n"
       "x-accepted-oauth-scopes: read:user\r\nx-oauth-scopes: admin:org\r\n\r\nnot json",
       403,
       Scopes{{"admin:org"}},
       {"read:user"},
       json()},
      {"HTTP/1.1 200 OK\r\nX-OAuth-Scopes:\r\n\r\n[1]",
       200,
       Scopes{std::vector<std::string>{}},
       {},
       json::array({1})},
      {"HTTP/1.1 200 OK", 200, std::nullopt, {}, json()},
  };
  for (const auto& c : cases) {
    const auto got = gh_output_parse(c.out);
    ASSERT_EQ(got.has_value(), c.status.has_value()) << c.out;
    if (!got) continue;
    EXPECT_EQ(got->status, *c.status) << c.out;
    EXPECT_EQ(got->scopes, c.scopes) << c.out;
    EXPECT_EQ(got->accepted, c.accepted) << c.out;
    EXPECT_EQ(got->body, c.body) << c.out;
  }
}

// Exit 4, a "gh auth login" hint with no status line, or a 401 means not logged in. A needed scope
// is taken from the hint's -s argument, quoted or not, but a scope such as "rm;x" is never named
// and falls back to "gh failed (1)". A 404 whose token scopes cover the accepted ones is a real
// answer. An accepted scope that cannot be named, or a missing X-OAuth-Scopes header, also leaves
// the answer as it is.
TEST(CopilotGhJudge, SignInScopesAndFailures) {
  const std::string hint =
      "gh: This API operation needs the \"read:user\" scope. To request it, run:  gh auth "
      "refresh -h github.localhost -s read:user\n";
  const std::string not_found =
      "HTTP/2.0 404 Not Found\r\nX-OAuth-Scopes: repo, user\r\n"
      "X-Accepted-OAuth-Scopes: read:user\r\n\r\n{\"message\":\"Not Found\"}";
  struct Case {
    const char* what;
    CliOutput run;
    std::string error;  // empty: an answer
  };
  const Case cases[] = {
      {"exit 4, nothing printed", {"", "", 4}, "copilot: gh is not logged in"},
      {"no status line and a login hint",
       {"", "To get started with GitHub CLI, please run:  gh auth login\n", 1},
       "copilot: gh is not logged in"},
      {"status 401",
       {"HTTP/2.0 401 Unauthorized\r\n\r\n{}", "", 1},
       "copilot: gh is not logged in"},
      {"login hint beside a status line", {"HTTP/2.0 200 OK\r\n\r\n{}", "gh auth login", 0}, ""},
      {"measured scope hint", {"", hint, 1}, "copilot: needs scope read:user"},
      {"quoted scope",
       {"", "run gh auth refresh -s \"read:org\"", 1},
       "copilot: needs scope read:org"},
      {"scope that could not go into a command",
       {"", "gh auth refresh -s \"rm;x\"", 1},
       "copilot: gh failed (1)"},
      {"no status line", {"", "error connecting", 1}, "copilot: gh failed (1)"},
      {"no status line, ended by a signal", {"", "", std::nullopt}, "copilot: gh failed"},
      // The token's "user" covers "read:user": the report really is not there.
      {"404 with a covering scope", {not_found, "gh: Not Found (HTTP 404)", 1}, ""},
      {"404 without the scope",
       {"HTTP/2.0 404 Not Found\r\nX-OAuth-Scopes: repo\r\n"
        "X-Accepted-OAuth-Scopes: read:user\r\n\r\n{}",
        "", 1},
       "copilot: needs scope read:user"},
      {"403 whose accepted scopes cannot be named",
       {"HTTP/2.0 403 Forbidden\r\nX-OAuth-Scopes: repo\r\nX-Accepted-OAuth-Scopes: Admin!\r\n"
        "\r\n{}",
        "", 1},
       ""},
      {"404 without the scopes header",
       {"HTTP/2.0 404 Not Found\r\nX-Accepted-OAuth-Scopes: read:user\r\n\r\n{}", "", 1},
       ""},
      {"answer cut at the cap",
       {"HTTP/2.0 200 OK\r\n\r\n{\"usageItems\":[", "", 0, true},
       "copilot: gh answer too long"},
  };
  // Each case is either an answer or an error, never both, which the second check holds by tying
  // the answer's presence to an empty error.
  for (const auto& c : cases) {
    const GhResult got = gh_run_judge(c.run);
    EXPECT_EQ(got.error, c.error) << c.what;
    EXPECT_EQ(got.answer.has_value(), c.error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace tally
