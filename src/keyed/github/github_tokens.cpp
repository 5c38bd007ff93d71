/*
 * Turns GitHub's token answers and the stored GitHub credential into Tokens and back.
 * github_token_answer_parse reads a fresh answer and turns lifetimes in seconds into absolute
 * millisecond times counted from `now_ms`. github_tokens_write stores those absolute times, and
 * github_tokens_parse reads them back from an object or from a four-element array. Load and save
 * go through the GitHub credential slot, and loading happens only when a client id counts; the
 * blocking variants differ only in using the key-store calls for blocking work.
 * github_tokens_refresh posts the refresh token and parses the answer the same way as a first
 * sign-in.
 */
#include "keyed/github/github_tokens.h"

#include <limits>

#include "core/answer_text.h"
#include "run/key_store_calls.h"
#include "run/keystore.h"
#include "util/ascii.h"
#include "util/json_access.h"
#include "util/saturate.h"

namespace tally {

namespace {

constexpr const char* kTokensSignInExpired = "copilot: app sign-in expired (not signed in)";
constexpr int64_t kMsPerSecond = 1000;

// `now` plus a lifetime in seconds given as a JSON integer above 0; nothing otherwise.
std::optional<int64_t> expiry_of(const json* seconds, int64_t now_ms) {
  if (seconds == nullptr) return std::nullopt;
  int64_t count = 0;
  // An unsigned value beyond the int64 range is clamped to the maximum, so it can never wrap to a
  // negative count.
  if (seconds->is_number_unsigned()) {
    const auto u = seconds->get<uint64_t>();
    count = u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                ? std::numeric_limits<int64_t>::max()
                : static_cast<int64_t>(u);
  } else if (seconds->is_number_integer()) {
    count = seconds->get<int64_t>();
  } else {
    return std::nullopt;
  }
  // A zero or negative lifetime gives no expiry.
  if (count <= 0) return std::nullopt;
  // Both steps saturate, so a huge lifetime gives the largest time instead of overflowing; for
  // example, 28800 s at 1,000,000 ms gives 1,000,000 + 28,800,000 = 29,800,000 ms.
  return sat_add(now_ms, sat_mul(count, kMsPerSecond));
}

std::optional<std::string> plain_token(const json* value) {
  const std::string* t = text(value);
  // A missing member, a non-text value, or a text that token_text_valid refuses all give nothing.
  if (t == nullptr || !token_text_valid(*t)) return std::nullopt;
  return *t;
}

// A stored member: a JSON integer that fits, or null or missing (none). False for anything
// else.
bool stored_time(const json* value, std::optional<int64_t>& out) {
  // Cleared first, so a refused value leaves no stale time behind.
  out.reset();
  if (value == nullptr || value->is_null()) return true;
  auto v = json_int64(*value);
  // Both checks must pass, so a floating-point number is refused even when it is whole.
  if (!v || !value->is_number_integer()) return false;
  out = *v;
  return true;
}

std::optional<Tokens> tokens_from(const json* access, const json* refresh, const json* expires,
                                  const json* refresh_expires) {
  auto access_text = plain_token(access);
  if (!access_text) return std::nullopt;
  // A refresh member that is present but neither null nor text rejects the whole record, whereas a
  // text that fails token_text_valid only drops the refresh token.
  if (refresh != nullptr && !refresh->is_null() && !refresh->is_string()) return std::nullopt;
  Tokens tokens;
  tokens.access = std::move(*access_text);
  tokens.refresh = plain_token(refresh);
  // A malformed time rejects the record instead of being read as no expiry.
  if (!stored_time(expires, tokens.expires_at)) return std::nullopt;
  if (!stored_time(refresh_expires, tokens.refresh_expires_at)) return std::nullopt;
  return tokens;
}

}  // namespace

std::optional<Tokens> github_token_answer_parse(const json& body, int64_t now_ms) {
  if (!body.is_object()) return std::nullopt;
  auto access = plain_token(at(&body, "access_token"));
  if (!access) return std::nullopt;
  // A missing or non-text token_type is accepted; a text one must equal "bearer", ignoring case.
  if (const std::string* type = text(at(&body, "token_type"))) {
    if (!ascii_iequals(*type, "bearer")) return std::nullopt;
  }
  Tokens tokens;
  tokens.access = std::move(*access);
  tokens.refresh = plain_token(at(&body, "refresh_token"));
  // A lifetime that is missing or not positive leaves its expiry unset, which the refresh check
  // treats as never expiring.
  tokens.expires_at = expiry_of(at(&body, "expires_in"), now_ms);
  tokens.refresh_expires_at = expiry_of(at(&body, "refresh_token_expires_in"), now_ms);
  return tokens;
}

std::string github_tokens_write(const Tokens& tokens) {
  std::string out;
  {
    JsonObjectWriter w(out);
    w.string("access", tokens.access);
    w.opt_string("refresh", tokens.refresh);
    w.opt_integer("expires_at", tokens.expires_at);
    w.opt_integer("refresh_expires_at", tokens.refresh_expires_at);
  }
  return out;
}

std::optional<Tokens> github_tokens_parse(std::string_view text_in) {
  auto parsed = json_parse(text_in);
  if (!parsed) return std::nullopt;
  const json& v = *parsed;
  if (v.is_object()) {
    return tokens_from(at(&v, "access"), at(&v, "refresh"), at(&v, "expires_at"),
                       at(&v, "refresh_expires_at"));
  }
  // The array form is read by position: access, refresh, expiry and refresh expiry, in exactly
  // four elements; any other shape gives nothing.
  if (v.is_array() && v.size() == 4) {
    return tokens_from(&v[0], &v[1], &v[2], &v[3]);
  }
  return std::nullopt;
}

std::optional<Tokens> github_tokens_load() {
  // Without a client id the store is never read, so a stored credential is ignored.
  if (!github_client_id_get()) return std::nullopt;
  auto stored = keystore_get(credential_target(kSlotGitHub));
  return stored ? github_tokens_parse(*stored) : std::nullopt;
}

std::optional<Tokens> github_tokens_load_blocking() {
  if (!github_client_id_get()) return std::nullopt;
  auto stored = key_get_blocking(credential_target(kSlotGitHub));
  return stored ? github_tokens_parse(*stored) : std::nullopt;
}

std::optional<std::string> github_tokens_save(const Tokens& tokens) {
  // An access token that could not be stored as it is gets refused before the store is touched.
  if (!token_text_valid(tokens.access)) return "github: could not save";
  return keystore_set(credential_target(kSlotGitHub), github_tokens_write(tokens));
}

std::optional<std::string> github_tokens_save_blocking(const Tokens& tokens) {
  if (!token_text_valid(tokens.access)) return "github: could not save";
  return key_set_blocking(credential_target(kSlotGitHub), github_tokens_write(tokens));
}

TokensRefresh github_tokens_refresh(const GithubClient& client, const Tokens& tokens,
                                    const std::string& client_id, int64_t now_ms) {
  // With no refresh token, or one whose expiry has been reached (equal to now counts), no request
  // is sent; an unset refresh expiry never blocks the refresh.
  if (!tokens.refresh || (tokens.refresh_expires_at && now_ms >= *tokens.refresh_expires_at)) {
    return {std::nullopt, kTokensSignInExpired};
  }
  GithubReply reply = github_form_post(client, client.web_base, "/login/oauth/access_token",
                                       {{"client_id", client_id},
                                        {"grant_type", "refresh_token"},
                                        {"refresh_token", *tokens.refresh}});
  // Allow-list and transport errors pass through unchanged.
  if (!reply.answer) return {std::nullopt, std::move(reply.error)};
  auto fresh = github_token_answer_parse(reply.answer->body, now_ms);
  // The status is not checked here, so any answer without a usable bearer access token, error
  // statuses included, reads as an expired sign-in.
  if (!fresh) return {std::nullopt, kTokensSignInExpired};
  return {std::move(fresh), {}};
}

}  // namespace tally
