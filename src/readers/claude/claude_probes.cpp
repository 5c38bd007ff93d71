/*
 * Runs Claude Code's tool as a child process and turns what it prints into answers. claude_command
 * sets every run up the same way: a sanitized environment, the pair's variable when it has a
 * value, the temporary folder as working folder, no input and piped output. The status probe
 * starts its deadline before the tool search and reads stdout through auth_status_parse. The usage
 * probe stores the child's pid in a shared atomic, then hands the collected output, its full size
 * and the exit code to claude_usage_answer_parse.
 */
#include "readers/claude/claude_probes.h"

#include "platform/process.h"
#include "readers/claude/claude_locator.h"
#include "readers/claude/claude_usage_parse.h"
#include "run/child_env.h"
#include "run/child_process.h"
#include "util/clock.h"
#include "util/ending.h"
#include "util/utf8.h"

namespace tally {

namespace {

// The tool with its arguments, in the temporary folder, with the cleaned environment plus
// the pair's variable.
ChildCommand claude_command(const std::string& exe, std::vector<std::string> args,
                            const EnvPair& pair) {
  ChildCommand command = child_command_new(exe, std::move(args));
  child_env_sanitize(command, std::nullopt);
  // A pair without a value sets nothing here; this is how the usual account runs.
  if (pair.value) command.env_set(pair.name, *pair.value);
  command.cwd = child_temp_dir();
  command.in = platform::Stdio::null;
  command.out = platform::Stdio::pipe;
  return command;
}

}  // namespace

std::optional<AuthStatus> auth_status_parse(std::string_view out) {
  auto parsed = json_parse(trim_white_space(utf8_decode_lossy(out)));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto logged_in = parsed->find("loggedIn");
  if (logged_in == parsed->end() || !logged_in->is_boolean()) return std::nullopt;
  AuthStatus status;
  // A signed-out answer ends here with status 2, so e-mail and plan are read only for a signed-in
  // answer.
  if (!logged_in->get<bool>()) {
    status.status = 2;
    return status;
  }
  auto method = parsed->find("authMethod");
  // Only an authMethod string equal to kWebSigninMethod gives 0; a missing, non-string or other
  // method still counts as signed in and gives 1.
  status.status = method != parsed->end() && method->is_string() &&
                          method->get_ref<const std::string&>() == kWebSigninMethod
                      ? 0
                      : 1;
  // Gives null for an absent member, so the pick helpers receive the missing case as a null
  // pointer.
  auto member = [&](const char* name) -> const json* {
    auto it = parsed->find(name);
    return it == parsed->end() ? nullptr : &*it;
  };
  status.email = email_text_pick(member("email"));
  status.plan = plan_text_pick(member("subscriptionType"));
  return status;
}

std::optional<AuthStatus> claude_auth_status_probe(const EnvPair& pair,
                                                   std::chrono::milliseconds timeout) {
  // The time-out covers the search and the start as well, so the caller gets its answer
  // within it whatever the tool does.
  const platform::Deadline deadline = child_deadline_new(timeout);
  auto exe = claude_exe_find();
  if (!exe) return std::nullopt;
  ChildCommand command = claude_command(*exe, {"auth", "status"}, pair);
  command.err = platform::Stdio::pipe;
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) return std::nullopt;
  // Both streams are collected under the same cap, but only stdout is read.
  platform::Collected got = started.child.collect(deadline, platform::StreamLimit{kCliOutputCap},
                                                  platform::StreamLimit{kCliOutputCap});
  // Any outcome but finished, or any stdout dropped at the cap, gives nothing rather than parsing
  // a partial answer.
  if (got.outcome != platform::WaitOutcome::finished || got.out_dropped > 0) return std::nullopt;
  return auth_status_parse(got.out);
}

std::atomic<uint32_t>& claude_probe_pid() {
  static std::atomic<uint32_t> pid{0};
  return pid;
}

Outcome claude_usage_probe(const EnvPair& pair, std::chrono::milliseconds deadline) {
  Outcome result;
  auto exe = claude_exe_find();
  if (!exe) {
    result.error = "Claude Code is not installed";
    return result;
  }
  ChildCommand command = claude_command(
      *exe, {"-p", "/usage", "--output-format", "json", "--no-session-persistence"}, pair);
  command.err = platform::Stdio::null;
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) {
    result.error = platform::error_text(started.error);
    return result;
  }
  // Stored before the wait, so the child can be found while it runs; 0 when the system gave no id.
  claude_probe_pid().store(started.child.pid().value_or(0));

  // Only stdout is collected here, because stderr went to null above.
  platform::Collected got =
      started.child.collect(child_deadline_new(deadline), platform::StreamLimit{kCommandOutputCap});
  if (got.outcome == platform::WaitOutcome::timed_out) {
    result.error = "Claude Code timed out";
    return result;
  }
  if (got.outcome == platform::WaitOutcome::failed) {
    result.error = platform::error_text(got.error);
    return result;
  }
  // An ended wait is reported with the shared ending text rather than the system's error text.
  if (got.outcome == platform::WaitOutcome::ended) {
    result.error = std::string("Claude Code: ") + kProgramEnding;
    return result;
  }
  UsageRun run;
  run.out = got.out;
  // The full size counts the dropped bytes, so the parser can tell a cut answer: 40 kept and 10
  // dropped gives 50, which is more than the 40 it has.
  run.out_total = got.out.size() + got.out_dropped;
  // A run ended by a signal gives the negated signal number, so signal 9 gives -9; neither a code
  // nor a signal gives 0.
  run.exit_code = got.status.code ? *got.status.code : -got.status.signal.value_or(0);
  return claude_usage_answer_parse(run, clock()->wall_ms());
}

}  // namespace tally
