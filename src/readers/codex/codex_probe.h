// Asking the Codex app server (`codex app-server`, JSON-RPC with one JSON object per line on
// standard input and output) for the rate limits of the account it is signed in to, and, when
// asked, for the account's e-mail and plan.
//
// The exchange, each request ended by a line feed:
//   ->
//   {"id":0,"method":"initialize","params":{"clientInfo":{"name":"ombrisca","title":"Ombrisca","version":"0.1.0"}}}
//   <- the answer with id 0
//   -> {"method":"initialized","params":{}}  and  {"id":1,"method":"account/rateLimits/read"}
//      in one write
//   <- the answer with id 1: its `result` is the rate limits, an `error` member fails the probe
//   -> {"id":2,"method":"account/read","params":{}}  (only when the account is asked for)
//   <- the answer with id 2: `result.account.email` and `result.account.planType`
// Lines that are not JSON objects with a non-negative integer id (notifications), and answers
// with other ids, are skipped. Lines are read with a cap, so a flood of output never grows
// memory; a longer line counts as output that cannot be read.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "run/child_env.h"
#include "util/json.h"

namespace tally {

// The longest line taken from the app server.
inline constexpr std::size_t kCodexLineMax = 1u << 20;

struct CodexProbeTimes {
  // From the moment `initialize` is written to the end of the probe.
  std::chrono::milliseconds deadline{15000};
  // From the moment `account/read` is written to its answer (within the deadline above).
  std::chrono::milliseconds account{3000};
};

struct CodexProbeAnswer {
  json rate_limits;  // the `result` of the rate-limit answer, unchanged (null when absent)
  std::optional<std::string> email;
  std::optional<std::string> plan;
};

struct CodexProbeResult {
  std::optional<CodexProbeAnswer> answer;
  std::string error;  // set when there is no answer
};

// Runs the app server with the inherited environment plus the pair (an extra account's
// CODEX_HOME) and asks it as above. Errors:
//   "Codex is not installed"      the tool is not found
//   "codex: {system error}"       it cannot be started
//   the system's text             a request cannot be written before the rate limits arrive
//   "codex closed"                its output ends or cannot be read before the rate limits
//   "codex: {message}"            the rate-limit answer carries an `error` (its text `message`,
//                                 else the word "error")
//   "codex timed out"             the deadline passed, also while the account was awaited; the
//                                 tool's process group is killed
// An account answer that cannot be written, does not come within its time or has no account
// object leaves the e-mail and plan out; the rate limits still count.
CodexProbeResult codex_app_server_probe(const EnvPair& pair, bool ask_account,
                                        const CodexProbeTimes& times = {});

}  // namespace tally
