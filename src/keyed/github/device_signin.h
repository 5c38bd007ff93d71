// Signing the program in to GitHub with a device code, for a build that carries a GitHub
// application's client id: GitHub hands out a device code and a short user code, the panel
// shows the user code and a link to GitHub's device page, and a background task asks GitHub
// for tokens at the pace GitHub sets until the user approves, refuses or lets the code
// expire. The tokens go to the GitHub credential slot, where the Copilot reader finds them.
//
// One process-wide flow cell holds the flow's state and a generation that every start and
// every reset counts up; a polling task changes the state only while its own generation is
// still current, so a cancelled or replaced flow's task ends quietly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "keyed/github/github_client.h"
#include "util/json.h"

namespace tally {

struct FlowIdle {
  bool operator==(const FlowIdle&) const = default;
};
struct FlowWaiting {
  std::string user_code;   // 4 to 16 characters of A-Z, 0-9 and "-"
  int64_t expires_at = 0;  // ms since the epoch
  bool operator==(const FlowWaiting&) const = default;
};
struct FlowDone {
  bool operator==(const FlowDone&) const = default;
};
struct FlowDenied {
  bool operator==(const FlowDenied&) const = default;
};
struct FlowExpired {
  bool operator==(const FlowExpired&) const = default;
};
struct FlowFailed {
  std::string why;
  bool operator==(const FlowFailed&) const = default;
};
using FlowState =
    std::variant<FlowIdle, FlowWaiting, FlowDone, FlowDenied, FlowExpired, FlowFailed>;

struct FlowCell {
  uint64_t generation = 0;
  FlowState state = FlowIdle{};
};

// The flow cell under its lock; hold the guard only to copy in or out. Nothing that may throw
// runs while it is held, so a holder can never leave the cell half changed.
struct LockedFlow {
  std::unique_lock<std::mutex> lock;
  FlowCell& cell;
};
LockedFlow github_flow_lock();

FlowState github_flow_get();
uint64_t github_flow_generation();
// Counts the generation up and puts the flow back to idle; a waiting polling task wakes and
// ends without touching the state.
void github_flow_reset();

// {"state":"idle"}, {"state":"waiting","userCode":…,"expiresAt":…}, {"state":"done"},
// {"state":"denied"}, {"state":"expired"}, {"state":"failed","why":…}; keys in that order.
ordered_json github_flow_json(const FlowState& state);

// The OAuth error code of an answer whose `error` is a text: the text when it has 1 to 40
// characters, each a-z or "_", else "unknown"; nothing without a text `error`.
std::optional<std::string> oauth_error_code(const json& answer);

// The device-code request's answer judged: the device code, the user code upper-cased, the
// lifetime (60 to 1800 s, 900 when missing) and the polling interval (5 to 60 s, 5 when
// missing); or the failure text.
struct DeviceCode {
  std::string device_code;
  std::string user_code;
  uint64_t expires_in = 900;
  uint64_t interval = 5;
};
struct DeviceCodeJudged {
  std::optional<DeviceCode> code;
  std::string error;
};
DeviceCodeJudged github_device_code_judge(const GithubAnswer& answer);

// {"available":…,"signedIn":…,"flow":…}: whether a client id is built in, whether GitHub
// tokens are stored (asked on the pool for blocking work) and the flow. Call it from a worker.
ordered_json github_device_state();

// Starts a flow, or answers the waiting one when more than 30 seconds of it are left: the
// flow's JSON, or the failure ("GitHub sign-in is not available" without a client id, the
// client's and the request's texts, "github: client id not accepted", "github: device flow
// is off for this app", "github: {code}", "github: HTTP {status}", "github: unexpected
// answer, fields …"). The polling task runs on the worker pool. Call it from a worker.
struct DeviceStart {
  std::optional<ordered_json> flow;
  std::string error;
};
DeviceStart github_device_start();

// The polling task of one flow: asks GitHub for tokens every `interval` seconds until an
// outcome, the end of the lifetime or a change of generation. On tokens it stores them, sets
// `done` and starts the Copilot source afresh (slot reset, detection, a pass).
struct DevicePoll {
  GithubClient client;
  std::string device_code;
  std::string client_id;
  uint64_t interval = 5;      // seconds
  uint64_t expires_in = 900;  // seconds
  uint64_t generation = 0;
};
void github_device_poll(const DevicePoll& poll);

// Ends the flow; its polling task stops at its next check.
void github_device_cancel();

// Blocking task behind the sign-out: resets the flow, then, with a client id, removes the
// GitHub tokens from the credential store. Nothing on success, else the store's failure.
std::optional<std::string> github_sign_out_task();

// Runs the sign-out task on the pool for blocking work and, once it succeeded, starts the
// Copilot source afresh. Nothing on success; "GitHub key store unavailable" when the task
// could not run.
std::optional<std::string> github_sign_out();

// The polling task's wait between requests (tests): a function that returns at once (after
// moving a fake clock, say) in place of the real wait; an empty one puts the real wait back.
// The real wait ends early when the flow's generation changes.
using FlowSleep = std::function<void(std::chrono::milliseconds)>;
void github_flow_sleep_set(FlowSleep sleep);

}  // namespace tally
