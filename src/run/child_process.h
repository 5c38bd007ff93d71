// The runners every local tool reader uses: start a tool, collect what it prints before a
// deadline, and end it together with everything it started when the deadline passes.
//
// The runners block the calling thread until the run ends; callers run them on worker threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace tally {

// Bytes of each stream cli_run keeps.
inline constexpr std::size_t kCliOutputCap = 262144;
// Bytes of standard output command_output_run keeps.
inline constexpr std::size_t kCommandOutputCap = 4u << 20;

// The monotonic now plus the time-out; a negative time-out counts as none, and a sum past the
// clock's range is a deadline that never comes.
platform::Deadline child_deadline_new(
    std::chrono::milliseconds timeout,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

struct CommandOutput {
  std::optional<std::string> text;  // standard output, decoded (invalid UTF-8 replaced)
  std::string error;                // set when there is no text
  bool ok() const { return text.has_value(); }
};

// Runs program (a path, or a name on the PATH) with args in the inherited environment, stdin
// and stderr on the null device, and answers its standard output whatever its exit code.
// Errors: "{program}: {system error text}", "{program} timed out" and, once the program's
// end has begun (its run killed), "{program}: the program is ending".
CommandOutput command_output_run(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout);

struct CliOutput {
  std::string stdout_text;      // the first kCliOutputCap bytes of stdout, decoded
  std::string stderr_text;      // the same for stderr
  std::optional<int32_t> code;  // absent when a signal ended the tool
  bool stdout_cut = false;      // stdout went on past kCliOutputCap bytes
};

struct CliResult {
  std::optional<CliOutput> output;
  std::string error;  // set when there is no output
  bool ok() const { return output.has_value(); }
};

// The folder tools run in: TMPDIR when it is set, valid text and not empty; otherwise /tmp.
std::string child_temp_dir();

// Runs program with args in the inherited environment plus env_pairs (set in order), in the
// temporary folder, stdin on the null device. Errors: "{name}: could not start",
// "{name}: could not run", "{name} timed out", "{name}: the program is ending".
CliResult cli_run(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env_pairs,
                  const std::string& name, std::chrono::milliseconds timeout);

// Kills the process group led by the child with this id (every child the program starts leads
// its own). Nothing without an id; failures are ignored.
void process_tree_kill(std::optional<uint32_t> pid);

}  // namespace tally
