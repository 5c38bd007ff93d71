// Asking Antigravity's language server on the loopback address. Its requests carry the
// server's CSRF token, so they never go through a proxy, never follow a redirect, and their
// error texts never name the token; certificate checks are off, for this loopback client only
// (the server's certificate is its own, self-signed).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/outcome.h"

namespace tally {

// What every request of one read shares.
struct AntigravityClient {
  std::chrono::milliseconds timeout{2500};  // per request
};

// The server's methods the reader asks.
inline constexpr std::string_view kGetUserStatus = "GetUserStatus";
inline constexpr std::string_view kRetrieveUserQuotaSummary = "RetrieveUserQuotaSummary";

// One POST of "{}" to {scheme}://127.0.0.1:{port}/exa.language_server_pb.LanguageServerService/
// {method} with the CSRF header: the parsed JSON answer, or "connect failed" (including the
// time-out), "HTTP {status}" or "invalid JSON".
Outcome antigravity_rpc_call(const AntigravityClient& client, std::string_view scheme,
                             uint16_t port, std::string_view method, const std::string& token);

// The user status with `quotaSummary` set to the quota answer's `response` (null when that
// answer is not an object or has none).
json antigravity_answer_merge(json status, const json& quota);

// Both requests on one port and scheme at the same time: the merged answer when both succeed
// and the user status is an object, else nothing.
std::optional<json> antigravity_port_ask(const AntigravityClient& client, std::string_view scheme,
                                         uint16_t port, const std::string& token);

}  // namespace tally
