#include "readers/codex/codex_probe.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/process.h"
#include "readers/codex/codex_locator.h"
#include "run/child_env.h"
#include "run/child_process.h"
#include "run/default_signins.h"
#include "util/ending.h"
#include "util/json_access.h"

namespace tally {

namespace {

constexpr std::string_view kInitialize =
    R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"ombrisca","title":"Ombrisca","version":"0.1.0"}}})"
    "\n";
constexpr std::string_view kRateLimitsRead =
    "{\"method\":\"initialized\",\"params\":{}}\n"
    "{\"id\":1,\"method\":\"account/rateLimits/read\"}\n";
constexpr std::string_view kAccountRead = "{\"id\":2,\"method\":\"account/read\",\"params\":{}}\n";

CodexProbeResult failure(std::string error) {
  return CodexProbeResult{std::nullopt, std::move(error)};
}

// A line that is an answer: a JSON object with a non-negative integer id.
struct Answer {
  uint64_t id = 0;
  json body;
};
std::optional<Answer> answer_parse(const std::string& line) {
  auto parsed = json_parse(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto id = parsed->find("id");
  if (id == parsed->end() || !id->is_number_unsigned()) return std::nullopt;
  return Answer{id->get<uint64_t>(), std::move(*parsed)};
}

// "codex: {message}" for an answer that carries an `error` member of any value.
std::optional<std::string> answer_error(const json& body) {
  auto error = body.find("error");
  if (error == body.end()) return std::nullopt;
  const std::string* message = text(at(&*error, "message"));
  return "codex: " + (message != nullptr ? *message : std::string("error"));
}

CodexProbeResult timed_out(platform::Child& child) {
  process_tree_kill(child.pid());
  return failure("codex timed out");
}

// Reads lines until the rate-limit answer; writes the `initialized` pair after the answer to
// `initialize`.
CodexProbeResult rate_limits_await(platform::Child& child, platform::Deadline deadline) {
  for (;;) {
    platform::LineResult line = child.read_line(deadline, kCodexLineMax);
    if (line.status == platform::LineStatus::timed_out) return timed_out(child);
    if (line.status == platform::LineStatus::ended) {
      return failure(std::string("codex: ") + kProgramEnding);
    }
    if (line.status != platform::LineStatus::line) return failure("codex closed");
    auto answer = answer_parse(line.text);
    if (!answer) continue;
    if (answer->id == 0) {
      if (int error = child.write_all(kRateLimitsRead, deadline); error != 0) {
        if (error == ETIMEDOUT) return timed_out(child);
        return failure(platform::error_text(error));
      }
    } else if (answer->id == 1) {
      if (auto error = answer_error(answer->body)) return failure(std::move(*error));
      auto result = answer->body.find("result");
      json limits = result != answer->body.end() ? std::move(*result) : json(nullptr);
      return CodexProbeResult{CodexProbeAnswer{std::move(limits), {}, {}}, {}};
    }
  }
}

// Asks for the account and adds its e-mail and plan to the answer when they come in time.
// Fails only when the probe's own deadline passes first.
std::optional<CodexProbeResult> account_await(platform::Child& child, CodexProbeAnswer& answer,
                                              platform::Deadline deadline,
                                              std::chrono::milliseconds account_time) {
  if (child.write_all(kAccountRead, deadline) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return timed_out(child);
    return std::nullopt;
  }
  const platform::Deadline account_deadline = std::min(deadline, child_deadline_new(account_time));
  for (;;) {
    platform::LineResult line = child.read_line(account_deadline, kCodexLineMax);
    if (line.status == platform::LineStatus::timed_out) {
      if (account_deadline >= deadline) return timed_out(child);
      return std::nullopt;
    }
    if (line.status != platform::LineStatus::line) return std::nullopt;
    auto reply = answer_parse(line.text);
    if (!reply || reply->id != 2) continue;
    const json* account = at(reply->body, {"result", "account"});
    if (account != nullptr && account->is_object()) {
      answer.email = email_text_pick(at(account, "email"));
      answer.plan = plan_text_pick(at(account, "planType"));
    }
    return std::nullopt;
  }
}

}  // namespace

CodexProbeResult codex_app_server_probe(const EnvPair& pair, bool ask_account,
                                        const CodexProbeTimes& times) {
  auto exe = codex_exe_find();
  if (!exe) return failure("Codex is not installed");
  ChildCommand command = child_command_new(*exe, {"app-server"});
  if (pair.value) command.env_set(pair.name, *pair.value);
  command.in = platform::Stdio::pipe;
  command.out = platform::Stdio::pipe;
  command.err = platform::Stdio::null;
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) return failure("codex: " + platform::error_text(started.error));
  platform::Child& child = started.child;

  // The write goes into an empty pipe and does not wait on the tool; its deadline only guards
  // against a pipe that never drains.
  if (int error = child.write_all(kInitialize, child_deadline_new(times.deadline)); error != 0) {
    return failure(platform::error_text(error));
  }
  const platform::Deadline deadline = child_deadline_new(times.deadline);
  // Whatever the outcome, the child is dropped on the way out: its process group is killed
  // and it is reaped.
  CodexProbeResult result = rate_limits_await(child, deadline);
  if (!result.answer || !ask_account) return result;
  if (auto failed = account_await(child, *result.answer, deadline, times.account)) return *failed;
  return result;
}

}  // namespace tally
