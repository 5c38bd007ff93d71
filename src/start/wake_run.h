// One start run: a tool started in a private work folder with a clean environment, its output
// kept within bounds, and the whole process group killed when the deadline passes or the
// program quits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tally {

// Bytes kept of a start run's output: the first 4 MiB of stdout, the last 16 KiB of stderr
// (and of stdout, for the log line).
inline constexpr std::size_t kWakeStdoutCap = 4194304;
inline constexpr std::size_t kWakeTailCap = 16384;

struct WakeRunRequest {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::pair<std::string, std::string>> env_pair;  // set over the clean environment
  std::chrono::milliseconds deadline{120000};
};

struct WakeRunOutput {
  enum class Kind : uint8_t {
    finished,
    timed_out,        // the deadline passed; the process group was killed
    failed_to_start,  // the process did not start, or waiting for it failed
    ended,            // the program's end cut the run (util/ending.h)
  };
  Kind kind = Kind::failed_to_start;
  std::string stdout_text;      // the first 4 MiB of stdout, decoded (invalid UTF-8 replaced)
  std::string stderr_text;      // the last 16 KiB of stderr, decoded
  std::optional<int32_t> code;  // absent when a signal ended the tool

  static WakeRunOutput finished(std::string out, std::string err, std::optional<int32_t> code) {
    return {Kind::finished, std::move(out), std::move(err), code};
  }
};

// Runs the tool: stdin on the null device, the clean child environment plus CODEX_HOME from
// this program's own, then the request's pair; working folder wake_work_dir(). A finished run
// with an exit code other than 0 writes one "run failed" line to poll.log.
WakeRunOutput wake_cli_run(const WakeRunRequest& request);

// The folder start runs work in: "tallymere-autostart" in $XDG_RUNTIME_DIR, else in the cache
// folder ($XDG_CACHE_HOME, else ~/.cache), made 0700 and used only while it is a real folder
// (not a link) of this user that nobody else may enter; otherwise a fresh private folder made
// in the temporary folder; the temporary folder itself only when even that fails.
std::filesystem::path wake_work_dir();

// Quitting: kills the process group of every start run still alive, and lets no new run
// start until wake_runs_resume().
void wake_runs_kill_all();
void wake_runs_resume();

// The deadlines of start runs and of model lists (120 s and 8 s); tests shorten them.
struct WakeTimeLimits {
  std::chrono::milliseconds start{120000};
  std::chrono::milliseconds list{8000};
};
WakeTimeLimits wake_time_limits();
void wake_time_limits_set(WakeTimeLimits limits);

}  // namespace tally
