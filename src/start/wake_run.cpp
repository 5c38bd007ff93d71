/*
 * Runs one tool as a child process for a start. wake_cli_run checks the stop flag, spawns the
 * program in the folder wake_work_dir picks, and collects bounded output while LiveRun keeps the
 * child's process group in g_live. It then maps the wait outcome to a WakeRunOutput and logs a
 * nonzero exit. wake_runs_kill_all, wake_runs_resume and LiveRun share g_live and g_stopped under
 * one mutex, so a run that registers after a kill is killed at once. The time limits are a
 * separate mutex-guarded value that each run reads.
 */
#include "start/wake_run.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include "core/poll_log.h"
#include "platform/process.h"
#include "reports/scrub.h"
#include "run/child_env.h"
#include "run/child_process.h"
#include "util/env.h"
#include "util/files.h"
#include "util/home_dir.h"
#include "util/utf8.h"

namespace tally {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkDirName = "tallymere-autostart";

std::mutex g_limits_mutex;
WakeTimeLimits g_limits;  // guarded by g_limits_mutex

// Process groups of the start runs under way.
std::mutex g_live_mutex;
std::set<uint32_t> g_live;  // guarded by g_live_mutex
// Set by wake_runs_kill_all and cleared by wake_runs_resume; read before spawning and again when a
// run registers.
bool g_stopped = false;     // guarded by g_live_mutex

std::mutex g_fallback_mutex;
// Empty until fallback_dir first succeeds with mkdtemp; reused afterwards only while it still
// passes private_dir_ok.
fs::path g_fallback;  // guarded by g_fallback_mutex: the private folder made in the temp folder

// Whether the folder is ours alone: a real folder (no link), owned by this user, closed to
// everyone else (a folder of ours that is open to others is closed first).
bool private_dir_ok(const fs::path& dir) {
  struct stat st {};
  // lstat, not stat, so a symbolic link with the folder's name fails S_ISDIR instead of being
  // followed.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  // Any group or other permission bit (077) gets the folder tightened to 0700; a failing chmod
  // rejects it.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// Whether nobody else can replace what is in the folder: ours, and writable only by us.
bool parent_dir_safe(const fs::path& dir) {
  struct stat st {};
  // Unlike private_dir_ok, this follows links and refuses only group and other write (022), so a
  // runtime folder that others may read still passes.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 022) == 0;
}

// Makes the folder (0700) when it is missing and answers whether it is private.
bool private_dir_make(const fs::path& dir) {
  // EEXIST falls through to the check, so an existing folder is used only if it passes
  // private_dir_ok.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return private_dir_ok(dir);
}

std::optional<fs::path> absolute_var(const char* name) {
  auto value = env_text(name);
  // Unset, empty and relative values all count as absent.
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> cache_home() {
  if (auto dir = absolute_var("XDG_CACHE_HOME")) return dir;
  auto home = home_dir_get();
  if (!home || home->front() != '/') return std::nullopt;
  return fs::path(*home) / ".cache";
}

fs::path fallback_dir() {
  std::lock_guard lock(g_fallback_mutex);
  if (!g_fallback.empty() && private_dir_ok(g_fallback)) return g_fallback;
  std::string templ =
      (fs::path(child_temp_dir()) / (std::string(kWorkDirName) + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX and makes the folder with mode 0700; when it fails, the temporary
  // folder itself is returned and nothing is kept in g_fallback.
  if (::mkdtemp(templ.data()) != nullptr) {
    g_fallback = templ;
    return g_fallback;
  }
  return child_temp_dir();
}

std::string file_name_of(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  // "/usr/bin/codex" gives "codex"; a bare name comes back unchanged.
  return slash == std::string::npos ? program : program.substr(slash + 1);
}

// "run failed tool=<name> code=<code> <stream>="<scrubbed text>" kind=list|request".
void run_failed_log(const WakeRunRequest& request, int32_t code, const std::string& stderr_text,
                    const std::string& stdout_tail) {
  // The stdout tail is logged only when stderr is blank.
  const bool on_stderr = !is_blank(stderr_text);
  std::string line = "run failed tool=" + file_name_of(request.program);
  line += " code=" + std::to_string(code);
  line += on_stderr ? " stderr=\"" : " stdout=\"";
  line += text_scrub(on_stderr ? stderr_text : utf8_decode_lossy(stdout_tail));
  // Any argument equal to "models" marks a model list run, as in {"debug","models"} or {"models"}.
  const bool list =
      std::find(request.args.begin(), request.args.end(), "models") != request.args.end();
  line += list ? "\" kind=list" : "\" kind=request";
  poll_log_append(line);
}

// Keeps a started run's process group known for quitting, from start to end.
class LiveRun {
 public:
  explicit LiveRun(std::optional<uint32_t> pid) : pid_(pid) {
    if (!pid_) return;
    std::lock_guard lock(g_live_mutex);
    // This catches a kill that lands between runs_stopped and the spawn: the new group is killed
    // and never added, so wake_runs_kill_all cannot miss it.
    if (g_stopped) {
      process_tree_kill(pid_);
      return;
    }
    g_live.insert(*pid_);
  }
  ~LiveRun() {
    if (!pid_) return;
    std::lock_guard lock(g_live_mutex);
    g_live.erase(*pid_);
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

 private:
  std::optional<uint32_t> pid_;
};

bool runs_stopped() {
  std::lock_guard lock(g_live_mutex);
  return g_stopped;
}

}  // namespace

fs::path wake_work_dir() {
  if (auto runtime = absolute_var("XDG_RUNTIME_DIR")) {
    const fs::path dir = *runtime / kWorkDirName;
    // The runtime folder itself must be ours and closed to writes by others before its subfolder
    // is used.
    if (parent_dir_safe(*runtime) && private_dir_make(dir)) return dir;
  }
  if (auto cache = cache_home()) {
    const fs::path dir = *cache / kWorkDirName;
    if (dir_create_all(*cache) && private_dir_make(dir)) return dir;
  }
  return fallback_dir();
}

WakeRunOutput wake_cli_run(const WakeRunRequest& request) {
  WakeRunOutput output;  // failed to start
  // Checked before spawning, so no process starts after wake_runs_kill_all has run; LiveRun covers
  // a kill that comes after this check.
  if (runs_stopped()) return output;
  ChildCommand command = child_command_new(request.program, request.args);
  child_env_sanitize(command, "CODEX_HOME");
  if (request.env_pair) command.env_set(request.env_pair->first, request.env_pair->second);
  command.cwd = wake_work_dir().string();
  command.in = platform::Stdio::null;
  command.out = platform::Stdio::pipe;
  command.err = platform::Stdio::pipe;
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) return output;

  platform::Collected got;
  {
    // The scope ends right after collect, so the pid leaves g_live once the child has been waited
    // for, and a later kill does not signal it.
    LiveRun live(started.child.pid());
    got = started.child.collect(child_deadline_new(request.deadline),
                                platform::StreamLimit{kWakeStdoutCap, false, kWakeTailCap},
                                platform::StreamLimit{kWakeTailCap, true});
  }
  switch (got.outcome) {
    case platform::WaitOutcome::timed_out:
      output.kind = WakeRunOutput::Kind::timed_out;
      return output;
    case platform::WaitOutcome::failed:
      // This keeps the default kind, failed_to_start.
      return output;
    case platform::WaitOutcome::ended:
      output.kind = WakeRunOutput::Kind::ended;
      return output;
    case platform::WaitOutcome::finished:
      break;
  }
  output = WakeRunOutput::finished(utf8_decode_lossy(got.out), utf8_decode_lossy(got.err),
                                   got.status.code);
  // An absent code (a signal) also differs from 0, so it is logged as code=-1.
  if (output.code != 0)
    run_failed_log(request, output.code.value_or(-1), output.stderr_text, got.out_tail);
  return output;
}

void wake_runs_kill_all() {
  std::lock_guard lock(g_live_mutex);
  // Set before killing, so a run that registers afterwards is killed by LiveRun instead of being
  // added.
  g_stopped = true;
  for (uint32_t pid : g_live) process_tree_kill(pid);
}

void wake_runs_resume() {
  std::lock_guard lock(g_live_mutex);
  g_stopped = false;
}

WakeTimeLimits wake_time_limits() {
  std::lock_guard lock(g_limits_mutex);
  return g_limits;
}

void wake_time_limits_set(WakeTimeLimits limits) {
  std::lock_guard lock(g_limits_mutex);
  g_limits = limits;
}

}  // namespace tally
