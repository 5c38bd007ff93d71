/*
 * Reads Copilot's monthly billing either through gh or with the program's own GitHub tokens.
 * copilot_read prefers gh and falls back to the token path when gh is absent or ends in a sign-in
 * error while tokens are stored. Both paths first ask `user` for the login, then the AI-credit and
 * premium-request reports of one month, and merge the two sides with copilot_billing_combine. The
 * token path refreshes the access token a minute before expiry and at most once in all, storing
 * each new pair at once.
 */
#include "keyed/copilot/copilot_read.h"

#include <optional>
#include <utility>

#include "core/error_states.h"
#include "keyed/copilot/copilot_billing.h"
#include "keyed/github/github_tokens.h"
#include "run/keystore.h"
#include "util/clock.h"
#include "util/local_time.h"
#include "util/saturate.h"

namespace tally {

namespace {

constexpr const char* kSignInExpired = "copilot: app sign-in expired (not signed in)";
constexpr int64_t kRefreshAheadMs = 60000;

// The month a read asks for and labels its answer with, both from one instant.
struct ReadMonth {
  int32_t year = 0;
  uint32_t month = 0;
  std::string key;
};

// Year and month choose the reports; the key labels the answer and is what copilot_reading_build
// compares with the current month. All three come from the same now_ms.
ReadMonth read_month(int64_t now_ms) {
  const CivilDate date = civil_from_days(now_ms / kMsPerDay);
  ReadMonth m;
  m.year = date.year > INT32_MAX ? INT32_MAX : static_cast<int32_t>(date.year);
  m.month = date.month;
  m.key = month_key_format(static_cast<double>(now_ms));
  return m;
}

bool signin_error(const std::string& error) {
  return error_status_classify(error) == ErrorClass::signin_needed;
}

// A failed request becomes a side holding only its error, which copilot_billing_combine then
// weighs.
UsageSide side_of(const GhResult& got, std::string_view unit) {
  if (!got.answer) return {std::nullopt, got.error};
  return copilot_usage_items_sum(got.answer->status, got.answer->body, unit);
}

UsageSide side_of(const GithubReply& got, std::string_view unit) {
  if (!got.answer) return {std::nullopt, got.error};
  return copilot_usage_items_sum(got.answer->status, got.answer->body, unit);
}

// Only a 401 counts as the token being refused; other statuses go on to copilot_usage_items_sum.
bool unauthorized(const GithubReply& got) { return got.answer && got.answer->status == 401; }

// One round of the app path's three requests; `rejected` when GitHub refused the token.
struct AppRound {
  Outcome outcome;
  bool rejected = false;
};

// The user request goes first because the billing paths need its login. A 401 on any of the three
// requests ends the round as rejected so the caller can refresh and try again; other failures of
// the two reports become side errors.
AppRound app_round(const GithubClient& client, const std::string& token, const ReadMonth& m) {
  GithubReply user = github_api_get(client, CopilotRequest::user(), token);
  if (!user.answer) return {Outcome::failure(std::move(user.error))};
  if (unauthorized(user)) return {{}, true};
  LoginResult login = copilot_login_from_user(user.answer->status, user.answer->body);
  if (!login.login) return {Outcome::failure(std::move(login.error))};
  GithubReply ai =
      github_api_get(client, CopilotRequest::ai_credit(*login.login, m.year, m.month), token);
  if (unauthorized(ai)) return {{}, true};
  GithubReply premium =
      github_api_get(client, CopilotRequest::premium_request(*login.login, m.year, m.month), token);
  if (unauthorized(premium)) return {{}, true};
  return {copilot_billing_combine(side_of(ai, "credit"), side_of(premium, "request"), m.key)};
}

}  // namespace

GithubReply github_api_get(const GithubClient& client, const CopilotRequest& request,
                           const std::string& access_token) {
  ApiPath path = copilot_api_path(request);
  if (!path.path) return {std::nullopt, std::move(path.error)};
  return github_get(client, *path.path, access_token);
}

Outcome copilot_gh_read(const std::string& gh, std::chrono::milliseconds timeout) {
  GhResult user = copilot_gh_api_get(gh, CopilotRequest::user(), timeout);
  if (!user.answer) return Outcome::failure(std::move(user.error));
  LoginResult login = copilot_login_from_user(user.answer->status, user.answer->body);
  if (!login.login) return Outcome::failure(std::move(login.error));

  // The month is taken only after the user request succeeded.
  const ReadMonth m = read_month(clock()->wall_ms());
  GhResult ai =
      copilot_gh_api_get(gh, CopilotRequest::ai_credit(*login.login, m.year, m.month), timeout);
  // Only a sign-in error of the AI-credit side stops the read here; any other AI-credit error
  // still goes on to the premium request and the combination.
  if (!ai.answer && signin_error(ai.error)) return Outcome::failure(std::move(ai.error));
  GhResult premium = copilot_gh_api_get(
      gh, CopilotRequest::premium_request(*login.login, m.year, m.month), timeout);
  return copilot_billing_combine(side_of(ai, "credit"), side_of(premium, "request"), m.key);
}

Outcome copilot_app_read() {
  const auto client_id = github_client_id_get();
  if (!client_id) return Outcome::failure("copilot: GitHub sign-in is not set up");
  std::optional<Tokens> tokens = github_tokens_load_blocking();
  if (!tokens) return Outcome::failure(kSignInExpired);
  GithubClientBuild built = github_client_build();
  if (!built.client) return Outcome::failure(std::move(built.error));
  const GithubClient& client = *built.client;

  bool refreshed = false;
  // Replaces `tokens` in place and marks the read as refreshed, so later rounds use the new access
  // token and no second refresh happens.
  auto refresh = [&]() -> std::optional<std::string> {
    TokensRefresh fresh = github_tokens_refresh(client, *tokens, *client_id, clock()->wall_ms());
    if (!fresh.tokens) return std::move(fresh.error);
    tokens = std::move(fresh.tokens);
    refreshed = true;
    // Stored before anything else can end the read: the old refresh token is spent. A store
    // that refuses it does not change the read's result.
    github_tokens_save_blocking(*tokens);
    return std::nullopt;
  };

  const int64_t now = clock()->wall_ms();
  // Without an expiry time no early refresh happens. sat_sub keeps the subtraction from wrapping;
  // an expiry 30000 ms ahead is within the 60000 ms margin, so the token is refreshed first.
  if (tokens->expires_at && now >= sat_sub(*tokens->expires_at, kRefreshAheadMs)) {
    if (auto error = refresh()) return Outcome::failure(std::move(*error));
  }
  const ReadMonth m = read_month(now);
  // At most two rounds: after a refresh a second rejection ends the read with kSignInExpired, and
  // an early refresh above already counts as the one refresh.
  for (;;) {
    AppRound round = app_round(client, tokens->access, m);
    if (!round.rejected) return std::move(round.outcome);
    // A refresh token with no expiry time counts as usable.
    const bool refresh_usable =
        tokens->refresh &&
        (!tokens->refresh_expires_at || clock()->wall_ms() < *tokens->refresh_expires_at);
    if (refreshed || !refresh_usable) return Outcome::failure(kSignInExpired);
    if (auto error = refresh()) return Outcome::failure(std::move(*error));
  }
}

Outcome copilot_read(std::chrono::milliseconds gh_timeout) {
  // Tokens are loaded first because they decide both the fallback without gh and the retry after a
  // gh sign-in error.
  const bool have_tokens = github_tokens_load_blocking().has_value();
  const auto gh = gh_cli_locate();
  if (!gh) {
    return have_tokens ? copilot_app_read() : Outcome::failure("GitHub CLI is not installed");
  }
  Outcome got = copilot_gh_read(*gh, gh_timeout);
  // Only a sign-in error of the gh path falls back to the tokens; any other gh result, answer or
  // error, is returned as it is.
  if (!got.value && have_tokens && signin_error(got.error)) return copilot_app_read();
  return got;
}

// Stored tokens count only in a build with a client id and when the key store reports the GitHub
// slot present.
bool copilot_detect() {
  if (gh_cli_locate()) return true;
  return github_client_id_get() && keystore_state(kSlotGitHub) == kKeyPresent;
}

}  // namespace tally
