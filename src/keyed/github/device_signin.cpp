/*
 * Runs GitHub's device sign-in and sign-out for the program's own tokens. github_device_start asks
 * for a device code, installs a waiting state under a new generation and posts github_device_poll
 * to the worker pool, which polls the token endpoint until tokens arrive or the flow is denied,
 * expires or fails. One FlowCell guarded by one mutex holds the state and a generation number; a
 * reset or a new start raises the generation and wakes any waiting task, and each task checks its
 * generation after every wait and request, so a task whose flow ended returns without writing. A
 * sign-in that stores tokens, or a sign-out that deletes them, resets the Copilot source so it
 * detects and reads again.
 */
#include "keyed/github/device_signin.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>

#include "core/answer_text.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "keyed/github/github_tokens.h"
#include "run/key_store_calls.h"
#include "run/keystore.h"
#include "util/clock.h"

namespace tally {

namespace {

constexpr const char* kNotAvailable = "GitHub sign-in is not available";
constexpr const char* kStoreUnavailable = "GitHub key store unavailable";
constexpr std::string_view kDeviceCodePath = "/login/device/code";
constexpr std::string_view kTokenPath = "/login/oauth/access_token";
constexpr std::string_view kDeviceGrant = "urn:ietf:params:oauth:grant-type:device_code";

// A waiting flow is reused only while more than 30 seconds of its code's life remain.
constexpr int64_t kReuseMarginMs = 30000;
constexpr std::size_t kDeviceCodeMax = 100;
constexpr std::size_t kUserCodeMin = 4, kUserCodeMax = 16;
constexpr std::size_t kErrorCodeMax = 40;
// Seconds; expires_in and interval from GitHub are clamped to these ranges, and the defaults apply
// when they are missing.
constexpr uint64_t kLifetimeMin = 60, kLifetimeMax = 1800, kLifetimeDefault = 900;
constexpr uint64_t kPollIntervalMin = 5, kPollIntervalMax = 60, kPollIntervalDefault = 5;
constexpr uint64_t kSlowDownStep = 5;
// Counts failed requests in a row; any answer resets the count.
constexpr int kFailuresAllowed = 3;

struct Flow {
  std::mutex mutex;
  std::condition_variable changed;  // the generation moved on
  FlowCell cell;
};

Flow& flow() {
  // Allocated once and never destroyed, so it stays usable while static objects are torn down.
  static auto* f = new Flow();
  return *f;
}

// A replacement sleep that, once set, flow_wait calls instead of waiting on the condition
// variable.
struct SleepSeam {
  std::mutex mutex;
  FlowSleep sleep;
};

SleepSeam& sleep_seam() {
  static auto* s = new SleepSeam();
  return *s;
}

// Token saves of polling tasks take turns, so a task whose flow has ended cannot remove the
// tokens another task saved after it checked.
std::mutex& token_turn() {
  static auto* m = new std::mutex();
  return *m;
}

// Waits `d`, or less when the flow moves past `generation`.
void flow_wait(std::chrono::milliseconds d, uint64_t generation) {
  // The function is copied under the seam's mutex and called after it is released, so a long sleep
  // does not hold that lock.
  FlowSleep seam;
  {
    std::lock_guard lock(sleep_seam().mutex);
    seam = sleep_seam().sleep;
  }
  if (seam) {
    seam(d);
    return;
  }
  auto locked = github_flow_lock();
  // The predicate ends the wait early when github_flow_reset or a new start raises the generation
  // and notifies.
  flow().changed.wait_for(locked.lock, d, [&] { return locked.cell.generation != generation; });
}

// Replaces the state when the generation is still `generation`; whether it did.
bool flow_set_if(uint64_t generation, FlowState state) {
  auto locked = github_flow_lock();
  if (locked.cell.generation != generation) return false;
  locked.cell.state = std::move(state);
  return true;
}

// The Copilot source starts afresh once the stored tokens changed.
void copilot_restart() {
  {
    // The slot is reset under its lock; detection and refresh run after the lock is released.
    auto locked = source_slot_lock(kCopilot);
    source_slot_reset(locked.slot);
  }
  sources_detect();
  sources_refresh_spawn();
}

std::optional<uint64_t> unsigned_member(const json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  // Negative or fractional numbers are refused, not converted.
  if (it == body.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

std::optional<std::string> string_member(const json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool user_code_valid(std::string_view code) {
  if (code.size() < kUserCodeMin || code.size() > kUserCodeMax) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string unexpected_text(const json& body) {
  return "github: unexpected answer, fields " + json_fields_describe(body);
}

struct PollEnd {
  FlowState state;
  std::optional<Tokens> tokens;
};

// Asks GitHub until the flow has an outcome; nothing when the flow ended under the task.
std::optional<PollEnd> poll_rounds(const DevicePoll& poll) {
  // The deadline uses the monotonic clock, so changes to the wall clock do not move it; the first
  // request is made only after one interval's wait.
  const auto deadline = clock()->mono() + std::chrono::seconds(poll.expires_in);
  uint64_t interval = poll.interval;
  int failures = 0;
  const FormFields fields = {{"client_id", poll.client_id},
                             {"device_code", poll.device_code},
                             {"grant_type", std::string(kDeviceGrant)}};
  for (;;) {
    flow_wait(std::chrono::seconds(interval), poll.generation);
    if (github_flow_generation() != poll.generation) return std::nullopt;
    if (clock()->mono() > deadline) return PollEnd{FlowExpired{}, {}};
    GithubReply reply = github_form_post(poll.client, poll.client.web_base, kTokenPath, fields);
    // Checked again after the request, which may take long enough for the flow to be cancelled or
    // restarted.
    if (github_flow_generation() != poll.generation) return std::nullopt;
    if (!reply.answer) {
      if (++failures < kFailuresAllowed) continue;
      return PollEnd{FlowFailed{reply.error}, {}};
    }
    failures = 0;
    const GithubAnswer& answer = *reply.answer;
    if (auto tokens = github_token_answer_parse(answer.body, clock()->wall_ms())) {
      return PollEnd{FlowDone{}, std::move(*tokens)};
    }
    if (auto code = oauth_error_code(answer.body)) {
      if (*code == "authorization_pending") continue;
      if (*code == "slow_down") {
        const uint64_t asked = unsigned_member(answer.body, "interval").value_or(0);
        // slow_down raises the interval by at least 5 seconds, to GitHub's asked interval if
        // larger, capped at 60: interval 5 with asked 10 gives 10, interval 58 with none asked
        // gives 60.
        interval = std::min(kPollIntervalMax, std::max(asked, interval + kSlowDownStep));
        continue;
      }
      if (*code == "expired_token" || *code == "token_expired") return PollEnd{FlowExpired{}, {}};
      if (*code == "access_denied") return PollEnd{FlowDenied{}, {}};
      return PollEnd{FlowFailed{"github: " + *code}, {}};
    }
    // A 200 with neither tokens nor an error code has an unknown shape.
    if (answer.status == 200) return PollEnd{FlowFailed{unexpected_text(answer.body)}, {}};
    return PollEnd{FlowFailed{"github: HTTP " + std::to_string(answer.status)}, {}};
  }
}

}  // namespace

// The cell reference is guarded only while the returned lock lives.
LockedFlow github_flow_lock() { return LockedFlow{std::unique_lock(flow().mutex), flow().cell}; }

FlowState github_flow_get() { return github_flow_lock().cell.state; }

uint64_t github_flow_generation() { return github_flow_lock().cell.generation; }

void github_flow_reset() {
  {
    auto locked = github_flow_lock();
    ++locked.cell.generation;
    locked.cell.state = FlowIdle{};
  }
  // Waiting tasks are woken after the lock is released.
  flow().changed.notify_all();
}

ordered_json github_flow_json(const FlowState& state) {
  ordered_json out = ordered_json::object();
  std::visit(
      [&out](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, FlowIdle>) {
          out["state"] = "idle";
        } else if constexpr (std::is_same_v<S, FlowWaiting>) {
          out["state"] = "waiting";
          out["userCode"] = s.user_code;
          out["expiresAt"] = s.expires_at;
        } else if constexpr (std::is_same_v<S, FlowDone>) {
          out["state"] = "done";
        } else if constexpr (std::is_same_v<S, FlowDenied>) {
          out["state"] = "denied";
        } else if constexpr (std::is_same_v<S, FlowExpired>) {
          out["state"] = "expired";
        } else {
          out["state"] = "failed";
          out["why"] = s.why;
        }
      },
      state);
  return out;
}

std::optional<std::string> oauth_error_code(const json& answer) {
  auto error = string_member(answer, "error");
  if (!error) return std::nullopt;
  const bool plain = !error->empty() && error->size() <= kErrorCodeMax &&
                     std::all_of(error->begin(), error->end(),
                                 [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  // Codes that are empty, longer than 40 characters or hold anything but a-z and "_" become
  // "unknown": "Bad Code" gives "unknown".
  return plain ? *error : std::string("unknown");
}

DeviceCodeJudged github_device_code_judge(const GithubAnswer& answer) {
  // An OAuth error code in the body is judged before the status, whatever the status is.
  if (auto code = oauth_error_code(answer.body)) {
    if (*code == "incorrect_client_credentials") return {{}, "github: client id not accepted"};
    if (*code == "device_flow_disabled") return {{}, "github: device flow is off for this app"};
    return {{}, "github: " + *code};
  }
  if (answer.status != 200) return {{}, "github: HTTP " + std::to_string(answer.status)};
  auto device_code = string_member(answer.body, "device_code");
  auto user_code = string_member(answer.body, "user_code");
  if (!device_code || !token_text_valid(*device_code) || device_code->size() > kDeviceCodeMax ||
      !user_code || !user_code_valid(*user_code)) {
    return {{}, unexpected_text(answer.body)};
  }
  DeviceCode code;
  code.device_code = std::move(*device_code);
  code.user_code = ascii_upper(std::move(*user_code));
  auto lifetime = unsigned_member(answer.body, "expires_in");
  auto interval = unsigned_member(answer.body, "interval");
  // expires_in 5000 gives 1800, 10 gives 60, and none gives 900; the interval is handled the same
  // way between 5 and 60.
  code.expires_in = lifetime ? std::clamp(*lifetime, kLifetimeMin, kLifetimeMax) : kLifetimeDefault;
  code.interval =
      interval ? std::clamp(*interval, kPollIntervalMin, kPollIntervalMax) : kPollIntervalDefault;
  return {std::move(code), {}};
}

ordered_json github_device_state() {
  ordered_json out = ordered_json::object();
  // Without a client id the state reports unavailable and idle, whatever the flow cell holds.
  if (!github_client_id_get()) {
    out["available"] = false;
    out["signedIn"] = false;
    out["flow"] = github_flow_json(FlowIdle{});
    return out;
  }
  const bool signed_in = github_tokens_load_blocking().has_value();
  out["available"] = true;
  out["signedIn"] = signed_in;
  out["flow"] = github_flow_json(github_flow_get());
  return out;
}

DeviceStart github_device_start() {
  auto client_id = github_client_id_get();
  if (!client_id) return {std::nullopt, kNotAvailable};
  const int64_t now = clock()->wall_ms();
  {
    auto locked = github_flow_lock();
    const auto* waiting = std::get_if<FlowWaiting>(&locked.cell.state);
    if (waiting != nullptr && now + kReuseMarginMs < waiting->expires_at) {
      return {github_flow_json(*waiting), {}};
    }
  }
  GithubClientBuild built = github_client_build();
  if (!built.client) return {std::nullopt, built.error};
  const GithubClient& client = *built.client;
  GithubReply reply =
      github_form_post(client, client.web_base, kDeviceCodePath, {{"client_id", *client_id}});
  if (!reply.answer) return {std::nullopt, reply.error};
  DeviceCodeJudged judged = github_device_code_judge(*reply.answer);
  if (!judged.code) return {std::nullopt, judged.error};

  // The generation is set below, under the same lock that installs the waiting state.
  DevicePoll poll{
      client, judged.code->device_code, *client_id, judged.code->interval, judged.code->expires_in,
      0};
  {
    auto locked = github_flow_lock();
    // The new generation makes any older polling task stop at its next check.
    poll.generation = ++locked.cell.generation;
    const int64_t lifetime_ms = static_cast<int64_t>(judged.code->expires_in) * 1000;
    locked.cell.state = FlowWaiting{judged.code->user_code, now + lifetime_ms};
  }
  // An older flow's task, if one waits, wakes and ends.
  flow().changed.notify_all();
  try {
    // The task gets its own copy of `poll`. If posting throws, only this flow's generation is
    // marked failed.
    worker_pool().post([poll] { github_device_poll(poll); });
  } catch (const std::system_error&) {
    flow_set_if(poll.generation, FlowFailed{"github: could not start a request"});
  }
  // Read afresh, so the state may already be the failure set just above.
  return {github_flow_json(github_flow_get()), {}};
}

void github_device_poll(const DevicePoll& poll) {
  std::optional<PollEnd> outcome = poll_rounds(poll);
  // Nothing means the flow ended under the task; the state now belongs to a newer flow or a reset.
  if (!outcome) return;
  if (!outcome->tokens) {
    flow_set_if(poll.generation, std::move(outcome->state));
    return;
  }
  bool done = false;
  {
    std::lock_guard turn(token_turn());
    if (github_flow_generation() != poll.generation) return;
    // A truthy result is the store's error; the flow then fails with "key store".
    if (github_tokens_save_blocking(*outcome->tokens)) {
      flow_set_if(poll.generation, FlowFailed{"key store"});
      return;
    }
    done = flow_set_if(poll.generation, FlowDone{});
    // The flow ended while the tokens were being saved (a sign-out, say): they must not
    // outlive it.
    if (!done) key_delete_blocking(credential_target(kSlotGitHub));
  }
  // Runs after the token turn is released.
  if (done) copilot_restart();
}

void github_device_cancel() { github_flow_reset(); }

std::optional<std::string> github_sign_out_task() {
  // The flow is reset first so a polling task stops before the tokens are deleted; without a
  // client id nothing is deleted and the result is success.
  github_flow_reset();
  if (!github_client_id_get()) return std::nullopt;
  return keystore_delete(credential_target(kSlotGitHub));
}

std::optional<std::string> github_sign_out() {
  auto error = blocking_run<std::optional<std::string>>(
      github_sign_out_task, std::string(kStoreUnavailable), JobKind::writes);
  // On an error the Copilot source is left as it was.
  if (error) return error;
  copilot_restart();
  return std::nullopt;
}

void github_flow_sleep_set(FlowSleep sleep) {
  std::lock_guard lock(sleep_seam().mutex);
  sleep_seam().sleep = std::move(sleep);
}

}  // namespace tally
