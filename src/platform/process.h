// Child processes: start a program with an explicit argument list, environment and working
// folder, talk to it over pipes with a deadline, and end it together with everything it
// started.
//
// Every child leads a session (and so a process group) of its own, has no controlling
// terminal, starts with default signal handlers and an empty signal mask, and inherits no
// file descriptor beyond its standard three. The pipe ends kept here are close-on-exec and
// non-blocking. Dropping a Child that was not waited for kills its group and reaps it.
// When the program's end begins (util/ending.h) the group of every child not yet reaped nor
// let go is killed, so a run waiting on one ends at once and no child outlives the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::platform {

// A point on the monotonic clock; time_point::max() means "never".
using Deadline = std::chrono::steady_clock::time_point;

// Makes a write to a pipe whose reader is gone fail with EPIPE instead of ending the process.
// Process-wide and idempotent; spawn() calls it too. Children start with SIGPIPE at its default.
void ignore_sigpipe();

enum class Stdio {
  null,  // the null device
  pipe,  // a pipe to this process
};

struct SpawnOptions {
  std::string path;               // the file to execute; no PATH search happens here
  std::vector<std::string> argv;  // argv[0] included; empty means {path}
  std::vector<std::string> env;   // "NAME=VALUE" entries: the child's whole environment
  std::string cwd;                // working folder; empty keeps this process's
  Stdio in = Stdio::null;
  Stdio out = Stdio::pipe;
  Stdio err = Stdio::null;
  // Line mode (read_line) drains a piped stderr on the side and keeps its last bytes, so a
  // chatty stderr can never block the child.
  std::size_t stderr_tail_max = 16384;
};

struct ExitStatus {
  std::optional<int> code;    // exit code; absent when a signal ended the child
  std::optional<int> signal;  // the signal that ended it
};

// How much of one output stream collect() keeps. Bytes past the limit are still read (so the
// child never blocks on a full pipe) and thrown away.
struct StreamLimit {
  std::size_t max_bytes = 262144;
  bool keep_last = false;  // keep the last max_bytes instead of the first
  // Besides the first max_bytes, also keep the stream's last tail_bytes (Collected's
  // out_tail / err_tail); 0 keeps no tail. Only with keep_last false.
  std::size_t tail_bytes = 0;
};

enum class WaitOutcome {
  finished,   // both pipes reached their end and the child exited; status is set
  timed_out,  // the deadline passed first; the child's group was killed and the child reaped
  failed,     // waiting failed (error holds errno); the child's group was killed and reaped
  ended,      // the program's end began before the run was over (util/ending.h): the group
              // was killed with every other child's, and what the child printed is no answer
};

struct Collected {
  WaitOutcome outcome = WaitOutcome::failed;
  std::string out;              // kept stdout bytes (empty when stdout is not piped)
  std::string err;              // kept stderr bytes
  std::size_t out_dropped = 0;  // bytes read past the limit and thrown away
  std::size_t err_dropped = 0;
  std::string out_tail;  // the last tail_bytes of stdout (see StreamLimit)
  std::string err_tail;
  ExitStatus status;
  int error = 0;
};

enum class LineStatus {
  line,       // text holds one line without its "\n" (or the last bytes before the end)
  eof,        // stdout reached its end with nothing left
  timed_out,  // the deadline passed before a whole line arrived
  too_long,   // more than max_len bytes arrived without a line end; stop talking to the child
  failed,     // reading failed (error holds errno)
  ended,      // the program's end began (util/ending.h): the child was killed, read no more
};

struct LineResult {
  LineStatus status = LineStatus::failed;
  std::string text;
  int error = 0;
};

struct SpawnResult;

class Child {
 public:
  Child() = default;
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The child's process id (which is also its process group id), while it is not reaped.
  std::optional<uint32_t> pid() const;

  // Closes stdin, then reads both pipes (whichever are piped; lines read ahead and the stderr
  // tail of line mode come first) to their end in one loop and waits for the child to exit,
  // all before the deadline. A child whose output is complete when the deadline passes
  // counts as finished. On time-out or failure the whole group is killed and the child reaped.
  // Once the program's end has begun, whatever the wait saw, the outcome is `ended`.
  Collected collect(Deadline deadline, StreamLimit out_limit = {}, StreamLimit err_limit = {});

  // Writes all of data to the child's stdin pipe before the deadline. Answers 0 or an errno:
  // EPIPE when the child closed its input, ETIMEDOUT at the deadline, EBADF without a pipe.
  // Stdout is not read meanwhile, so this suits requests the child reads before it answers.
  int write_all(std::string_view data, Deadline deadline);

  // Closes the stdin pipe, so the child sees the end of its input.
  void close_stdin();

  // Reads the next line from stdout; lines longer than max_len bytes answer too_long. Once the
  // program's end has begun, it answers `ended`.
  LineResult read_line(Deadline deadline, std::size_t max_len);

  // The last stderr bytes drained while reading lines (see SpawnOptions::stderr_tail_max).
  const std::string& stderr_tail() const { return stderr_tail_; }

  // Kills the child's whole process group and reaps the child. Nothing when already reaped.
  void kill_tree();

  // Lets the child run on by itself: the pipes are closed, and a background thread reaps it
  // when it ends, so it never lingers as a zombie.
  void detach();

 private:
  friend SpawnResult spawn(const SpawnOptions& options);
  LineResult read_line_now(Deadline deadline, std::size_t max_len);
  bool exited_now();
  int reap();  // answers the raw wait status
  void close_pipes();
  int drain_stderr_tail();

  int pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool exited_ = false;  // seen as exited but not reaped yet
  std::size_t stderr_tail_max_ = 16384;
  std::string out_buf_;  // stdout bytes read ahead of the current line
  std::string stderr_tail_;
};

struct SpawnResult {
  Child child;    // valid when error is 0
  int error = 0;  // errno of the failed start (ENOENT for a missing program, ...)
};

// Starts a child. Never throws for an operating-system failure; answers its errno instead
// (ECANCELED once the program's end has begun: nothing new is started then).
SpawnResult spawn(const SpawnOptions& options);

// Sends SIGKILL to the process group led by pid. Ids below 2 are refused: 0 would be this
// process's own group and 1 (as -1) every process we may signal.
void process_group_kill(uint32_t pid);

// The operating system's text for an errno value ("No such file or directory").
std::string error_text(int error);

// The file this process runs from, absolute and with links resolved; empty when unknown.
std::string program_file();

// Replaces this process with the program at `path`, passing it this process's own arguments
// and the environment env() shows (the one it was started with, without what the program set
// for itself). Every descriptor beyond the standard three is closed on the way and the
// new program starts with an empty signal mask. Returns only when that failed, with why.
std::string process_replace(const std::string& path);

}  // namespace tally::platform
