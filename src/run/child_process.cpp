/*
 * Runs local tools as blocking child processes. Each runner builds a ChildCommand that inherits
 * the environment, starts it, collects piped output up to a byte cap before a deadline from
 * child_deadline_new, and turns the collection's outcome into either decoded text or an error
 * string. child_temp_dir gives cli_run its working folder, and process_tree_kill ends a child's
 * whole process group.
 */
#include "run/child_process.h"

#include <cstdint>
#include <ratio>
#include <type_traits>

#include "run/child_env.h"
#include "util/ending.h"
#include "util/env.h"
#include "util/saturate.h"
#include "util/utf8.h"

namespace tally {

std::string child_temp_dir() {
  auto dir = env_text("TMPDIR");
  if (dir && !dir->empty()) return *dir;
  return "/tmp";
}

platform::Deadline child_deadline_new(std::chrono::milliseconds timeout,
                                      std::chrono::steady_clock::time_point now) {
  using Nanos = std::chrono::steady_clock::duration;
  // This pins steady_clock ticks to int64 nanoseconds, so the millisecond product below and the
  // clock count share one unit; another clock fails to compile.
  static_assert(std::is_same_v<Nanos::rep, int64_t> && std::is_same_v<Nanos::period, std::nano>);
  // A negative time-out becomes 0, which gives a deadline of now.
  int64_t ms = timeout.count() > 0 ? static_cast<int64_t>(timeout.count()) : 0;
  int64_t add = sat_mul(ms, int64_t{1000000});
  // For example, 5000 ms adds 5,000,000,000 ns to the current count.
  int64_t at = sat_add(static_cast<int64_t>(now.time_since_epoch().count()), add);
  // A saturated sum at INT64_MAX means the deadline is never reached.
  if (at == INT64_MAX) return platform::Deadline::max();
  return platform::Deadline(Nanos(at));
}

CommandOutput command_output_run(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout) {
  CommandOutput result;
  ChildCommand command = child_command_new(program, args);
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) {
    result.error = program + ": " + platform::error_text(started.error);
    return result;
  }
  // Only stdout is collected, since err stays on the null device.
  platform::Collected got =
      started.child.collect(child_deadline_new(timeout), platform::StreamLimit{kCommandOutputCap});
  switch (got.outcome) {
    case platform::WaitOutcome::finished:
      // The exit code is not checked, so a failing run still answers with its output.
      result.text = utf8_decode_lossy(got.out);
      break;
    case platform::WaitOutcome::timed_out:
      result.error = program + " timed out";
      break;
    case platform::WaitOutcome::failed:
      result.error = program + ": " + platform::error_text(got.error);
      break;
    case platform::WaitOutcome::ended:
      result.error = program + ": " + kProgramEnding;
      break;
  }
  return result;
}

CliResult cli_run(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env_pairs,
                  const std::string& name, std::chrono::milliseconds timeout) {
  CliResult result;
  ChildCommand command = child_command_new(program, args);
  // env_set replaces an inherited value of the same name, so when a name repeats, the later pair
  // wins.
  for (const auto& [n, v] : env_pairs) command.env_set(n, v);
  command.cwd = child_temp_dir();
  // stderr is piped so it can be collected into stderr_text.
  command.err = platform::Stdio::pipe;
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) {
    result.error = name + ": could not start";
    return result;
  }
  platform::Collected got =
      started.child.collect(child_deadline_new(timeout), platform::StreamLimit{kCliOutputCap},
                            platform::StreamLimit{kCliOutputCap});
  switch (got.outcome) {
    case platform::WaitOutcome::finished: {
      CliOutput out;
      out.stdout_text = utf8_decode_lossy(got.out);
      out.stderr_text = utf8_decode_lossy(got.err);
      out.code = got.status.code;
      // Only stdout is flagged as cut; stderr past the cap is dropped silently.
      out.stdout_cut = got.out_dropped > 0;
      result.output = std::move(out);
      break;
    }
    case platform::WaitOutcome::timed_out:
      result.error = name + " timed out";
      break;
    case platform::WaitOutcome::failed:
      result.error = name + ": could not run";
      break;
    case platform::WaitOutcome::ended:
      result.error = name + ": " + kProgramEnding;
      break;
  }
  return result;
}

void process_tree_kill(std::optional<uint32_t> pid) {
  // Without an id this does nothing.
  if (pid) platform::process_group_kill(*pid);
}

}  // namespace tally
