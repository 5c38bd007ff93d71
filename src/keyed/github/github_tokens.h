// The GitHub tokens the program holds of its own (a build with a client id only): the record
// kept in the GitHub credential slot, the reading of GitHub's token answers and the refresh.
// Tokens are checked wherever they come from before anything sends them: a record whose
// access token is not a plain token counts as no tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keyed/github/github_client.h"
#include "util/json.h"

namespace tally {

struct Tokens {
  std::string access;
  std::optional<std::string> refresh;
  std::optional<int64_t> expires_at;          // ms since the epoch
  std::optional<int64_t> refresh_expires_at;  // ms since the epoch

  bool operator==(const Tokens&) const = default;
};

// The tokens of GitHub's answer to a token request received at `now_ms`: a plain-token
// `access_token`, a `token_type` of "bearer" in any case when there is one, `refresh_token`
// when it is a plain token (else none), and the two expiries from `expires_in` and
// `refresh_token_expires_in` when they are integers above 0 (a sum past the end of time
// stays at the end). Nothing when the answer holds no usable access token.
std::optional<Tokens> github_token_answer_parse(const json& body, int64_t now_ms);

// The stored record, compact, members in the order access, refresh, expires_at,
// refresh_expires_at.
std::string github_tokens_write(const Tokens& tokens);

// A stored record: an object with those members (`access` required, the others missing or
// null), or an array of the four values in that order. Nothing for anything else, and for an
// access token that is not a plain token; a refresh token that is not one counts as none.
std::optional<Tokens> github_tokens_parse(std::string_view text);

// The stored tokens; nothing without a client id (the store is then not asked), without a
// record or for a record that does not parse. Blocks on the credential store: run it on the
// pool for blocking work.
std::optional<Tokens> github_tokens_load();
// The same from a worker thread: the store is asked on the pool for blocking work.
std::optional<Tokens> github_tokens_load_blocking();

// Stores the record in the GitHub slot. "GitHub key store unavailable" when the store
// refuses it, "github: could not save" for a record that cannot be stored (its access token
// is not a plain token). Blocks on the credential store.
std::optional<std::string> github_tokens_save(const Tokens& tokens);
// The same from a worker thread, on the pool for blocking work.
std::optional<std::string> github_tokens_save_blocking(const Tokens& tokens);

struct TokensRefresh {
  std::optional<Tokens> tokens;
  std::string error;  // set when there are no tokens
};

// Asks GitHub for new tokens with the refresh token. Without a refresh token, or once it has
// expired at `now_ms`, nothing is sent. Errors: "copilot: app sign-in expired (not signed in)"
// and the form post's. The caller stores the new tokens.
TokensRefresh github_tokens_refresh(const GithubClient& client, const Tokens& tokens,
                                    const std::string& client_id, int64_t now_ms);

}  // namespace tally
