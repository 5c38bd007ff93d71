#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/process.h"
#include "platform/thread.h"
#include "util/ending.h"
#include "util/env.h"

namespace tally::platform {

namespace {

using std::chrono::steady_clock;

constexpr std::size_t kChunk = 65536;
// Reads per stream in one turn of the loop.
constexpr int kBusyChunks = 16;
// Reads allowed at the deadline to empty the pipes of a child that has exited: more than a
// pipe can hold (1 MiB at most), fewer than a grandchild writing on and on could fill.
constexpr int kLastChunks = 32;
// Without a pidfd the child's exit is checked this often (milliseconds).
constexpr int kExitCheckMs = 20;

void fd_close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Moves a descriptor above the standard three, so the child's dup2 calls cannot clobber it
// (possible only when this process runs with a standard descriptor closed).
int fd_above_std(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    fd_close(read);
    fd_close(write);
  }
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read = fd_above_std(fds[0]);
    write = fd_above_std(fds[1]);
    if (read < 0 || write < 0) return errno != 0 ? errno : EMFILE;
    return 0;
  }
};

void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int poll_timeout_ms(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  auto now = steady_clock::now();
  if (deadline <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool deadline_passed(Deadline deadline) {
  return deadline != Deadline::max() && steady_clock::now() >= deadline;
}

// Keeps the first (or last) max_bytes of a stream and counts the rest; with a tail, also
// the stream's last tail_bytes.
class Sink {
 public:
  Sink(std::string& buf, StreamLimit limit, std::size_t& dropped, std::string* tail = nullptr)
      : buf_(buf), limit_(limit), dropped_(dropped), tail_(tail) {}

  void add(const char* data, std::size_t n) {
    if (tail_ != nullptr && limit_.tail_bytes > 0 && !limit_.keep_last) {
      tail_->append(data, n);
      if (tail_->size() > 2 * limit_.tail_bytes + kChunk) tail_trim();
    }
    if (!limit_.keep_last) {
      std::size_t room = limit_.max_bytes > buf_.size() ? limit_.max_bytes - buf_.size() : 0;
      std::size_t take = std::min(room, n);
      buf_.append(data, take);
      dropped_ += n - take;
      return;
    }
    buf_.append(data, n);
    // Trim in batches so a long stream is not moved on every read.
    if (buf_.size() > 2 * limit_.max_bytes + kChunk) trim();
  }

  void trim() {
    if (limit_.keep_last && buf_.size() > limit_.max_bytes) {
      std::size_t cut = buf_.size() - limit_.max_bytes;
      buf_.erase(0, cut);
      dropped_ += cut;
    }
    if (tail_ != nullptr) tail_trim();
  }

 private:
  void tail_trim() {
    if (tail_->size() > limit_.tail_bytes) tail_->erase(0, tail_->size() - limit_.tail_bytes);
  }

  std::string& buf_;
  StreamLimit limit_;
  std::size_t& dropped_;
  std::string* tail_;
};

enum class ReadState { open, eof, error };

// Reads what a non-blocking pipe holds now, at most max_chunks reads, so one busy stream cannot
// starve the other.
ReadState drain(int fd, Sink& sink, int& error, int max_chunks) {
  char buf[kChunk];
  for (int i = 0; i < max_chunks; ++i) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      sink.add(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return ReadState::eof;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadState::open;
    error = errno;
    return ReadState::error;
  }
  return ReadState::open;
}

// The children not yet reaped nor let go (detach): at the program's end each one's process group
// is killed, so no tool outlives the program and every run waiting on one ends at once. A child
// leaves the set before it is reaped, under the set's lock, so its id still names its group
// whenever the end kills it.
struct LiveChildren {
  std::mutex mutex;
  std::set<pid_t> pids;  // guarded by `mutex`
};

LiveChildren& live_children() {
  static auto* live = [] {
    auto* children = new LiveChildren();
    program_ending_watch([children] {
      std::lock_guard lock(children->mutex);
      for (pid_t pid : children->pids) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
      }
    });
    return children;
  }();
  return *live;
}

// Counts the child in; one started while the end begins is killed at once.
void live_child_add(pid_t pid) {
  LiveChildren& live = live_children();
  std::lock_guard lock(live.mutex);
  live.pids.insert(pid);
  if (program_ending()) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
}

void live_child_remove(pid_t pid) {
  LiveChildren& live = live_children();
  std::lock_guard lock(live.mutex);
  live.pids.erase(pid);
}

ExitStatus status_decode(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
  return s;
}

}  // namespace

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
  });
}

std::string error_text(int error) { return std::generic_category().message(error); }

void process_group_kill(uint32_t pid) {
  if (pid < 2 || pid > static_cast<uint32_t>(INT_MAX)) return;
  ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

Child::~Child() {
  kill_tree();
  close_pipes();
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill_tree();
    close_pipes();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
    exited_ = std::exchange(other.exited_, false);
    stderr_tail_max_ = other.stderr_tail_max_;
    out_buf_ = std::move(other.out_buf_);
    stderr_tail_ = std::move(other.stderr_tail_);
    other.out_buf_.clear();
    other.stderr_tail_.clear();
  }
  return *this;
}

std::optional<uint32_t> Child::pid() const {
  if (pid_ <= 0) return std::nullopt;
  return static_cast<uint32_t>(pid_);
}

void Child::close_pipes() {
  fd_close(in_);
  fd_close(out_);
  fd_close(err_);
}

void Child::close_stdin() { fd_close(in_); }

// Whether the child has exited, without reaping it: until it is reaped its id keeps naming its
// process group, so a group kill cannot reach anyone else.
bool Child::exited_now() {
  if (exited_ || pid_ <= 0) return exited_;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid_) {
    exited_ = true;
  }
  return exited_;
}

int Child::reap() {
  int raw = 0;
  if (pid_ <= 0) return raw;
  live_child_remove(pid_);
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  exited_ = false;
  fd_close(pidfd_);
  return raw;
}

void Child::kill_tree() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  reap();
}

void Child::detach() {
  close_pipes();
  fd_close(pidfd_);
  if (pid_ <= 0) return;
  pid_t pid = std::exchange(pid_, -1);
  live_child_remove(pid);
  exited_ = false;
  // Without a thread to spare, the child is left to end on its own and stays a zombie
  // until then.
  thread_start([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
}

namespace {

// Once the program's end began, its watcher killed the child's group: however the wait went,
// the run was cut, and it ends as that.
Collected end_marked(Collected&& c) {
  if (program_ending()) c.outcome = WaitOutcome::ended;
  return std::move(c);
}

}  // namespace

Collected Child::collect(Deadline deadline, StreamLimit out_limit, StreamLimit err_limit) {
  Collected c;
  if (pid_ <= 0) {
    c.error = ECHILD;
    return c;
  }
  close_stdin();
  Sink out_sink(c.out, out_limit, c.out_dropped, &c.out_tail);
  Sink err_sink(c.err, err_limit, c.err_dropped, &c.err_tail);
  out_sink.add(out_buf_.data(), out_buf_.size());
  err_sink.add(stderr_tail_.data(), stderr_tail_.size());
  out_buf_.clear();
  stderr_tail_.clear();

  auto fail = [&](int error) {
    c.error = error;
    c.outcome = WaitOutcome::failed;
    kill_tree();
    close_pipes();
  };
  // Reads one pipe; answers false after a read error (already handled).
  auto read_pipe = [&](int& fd, Sink& sink, int max_chunks) {
    int error = 0;
    ReadState st = drain(fd, sink, error, max_chunks);
    if (st == ReadState::eof) fd_close(fd);
    if (st == ReadState::error) {
      fail(error);
      return false;
    }
    return true;
  };

  for (;;) {
    exited_now();
    if (out_ < 0 && err_ < 0 && exited_) {
      c.status = status_decode(reap());
      c.outcome = WaitOutcome::finished;
      break;
    }

    pollfd fds[3];
    nfds_t n = 0;
    int out_at = -1, err_at = -1, pid_at = -1;
    if (out_ >= 0) {
      out_at = static_cast<int>(n);
      fds[n++] = {out_, POLLIN, 0};
    }
    if (err_ >= 0) {
      err_at = static_cast<int>(n);
      fds[n++] = {err_, POLLIN, 0};
    }
    if (!exited_ && pidfd_ >= 0) {
      pid_at = static_cast<int>(n);
      fds[n++] = {pidfd_, POLLIN, 0};
    }
    int timeout = poll_timeout_ms(deadline);
    if (!exited_ && pidfd_ < 0 && (timeout < 0 || timeout > kExitCheckMs)) timeout = kExitCheckMs;

    int rc = ::poll(fds, n, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return end_marked(std::move(c));
    }
    if (out_at >= 0 && fds[out_at].revents != 0 && !read_pipe(out_, out_sink, kBusyChunks))
      return end_marked(std::move(c));
    if (err_at >= 0 && fds[err_at].revents != 0 && !read_pipe(err_, err_sink, kBusyChunks))
      return end_marked(std::move(c));
    if (pid_at >= 0 && fds[pid_at].revents != 0) exited_ = true;

    if (!deadline_passed(deadline)) continue;
    // The deadline has passed. A child that has already exited may still have output waiting
    // in its pipes: take all of it, and if both pipes then end, the run counts as finished.
    if (exited_now()) {
      if (out_ >= 0 && !read_pipe(out_, out_sink, kLastChunks)) return end_marked(std::move(c));
      if (err_ >= 0 && !read_pipe(err_, err_sink, kLastChunks)) return end_marked(std::move(c));
      if (out_ < 0 && err_ < 0) continue;
    }
    c.outcome = WaitOutcome::timed_out;
    kill_tree();
    close_pipes();
    break;
  }
  out_sink.trim();
  err_sink.trim();
  return end_marked(std::move(c));
}

int Child::write_all(std::string_view data, Deadline deadline) {
  if (in_ < 0) return EBADF;
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(in_, data.data() + off, data.size() - off);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (deadline_passed(deadline)) return ETIMEDOUT;
    pollfd p{in_, POLLOUT, 0};
    if (::poll(&p, 1, poll_timeout_ms(deadline)) < 0 && errno != EINTR) return errno;
  }
  return 0;
}

int Child::drain_stderr_tail() {
  std::size_t dropped = 0;
  Sink sink(stderr_tail_, StreamLimit{stderr_tail_max_, true}, dropped);
  int error = 0;
  ReadState st = drain(err_, sink, error, kBusyChunks);
  sink.trim();
  if (st != ReadState::open) fd_close(err_);
  return st == ReadState::error ? error : 0;
}

LineResult Child::read_line(Deadline deadline, std::size_t max_len) {
  LineResult r = read_line_now(deadline, max_len);
  // Once the program's end began, its watcher killed the child: what is left is no answer.
  if (program_ending()) r = LineResult{LineStatus::ended, {}, 0};
  return r;
}

LineResult Child::read_line_now(Deadline deadline, std::size_t max_len) {
  LineResult r;
  for (;;) {
    std::size_t nl = out_buf_.find('\n');
    if (nl != std::string::npos && nl <= max_len) {
      r.status = LineStatus::line;
      r.text = out_buf_.substr(0, nl);
      out_buf_.erase(0, nl + 1);
      return r;
    }
    if (nl != std::string::npos || out_buf_.size() > max_len) {
      r.status = LineStatus::too_long;
      return r;
    }
    if (out_ < 0) {
      if (out_buf_.empty()) {
        r.status = LineStatus::eof;
      } else {
        r.status = LineStatus::line;
        r.text = std::exchange(out_buf_, {});
      }
      return r;
    }

    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    nfds_t n = err_ >= 0 ? 2 : 1;
    int rc = ::poll(fds, n, poll_timeout_ms(deadline));
    if (rc < 0 && errno != EINTR) {
      r.error = errno;
      return r;
    }
    if (rc > 0 && n == 2 && fds[1].revents != 0) {
      if (int error = drain_stderr_tail(); error != 0) {
        r.error = error;
        return r;
      }
    }
    if (rc > 0 && fds[0].revents != 0) {
      char buf[kChunk];
      ssize_t got = ::read(out_, buf, sizeof buf);
      if (got > 0) {
        out_buf_.append(buf, static_cast<std::size_t>(got));
        continue;  // a whole line may have come in: answer it even at the deadline
      }
      if (got == 0) {
        fd_close(out_);
        continue;
      }
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        r.error = errno;
        return r;
      }
    }
    if (deadline_passed(deadline)) {
      r.status = LineStatus::timed_out;
      return r;
    }
  }
}

SpawnResult spawn(const SpawnOptions& options) {
  ignore_sigpipe();
  SpawnResult result;
  // The program is ending: nothing new is started.
  if (program_ending()) {
    result.error = ECANCELED;
    return result;
  }

  std::vector<std::string> argv_owned =
      options.argv.empty() ? std::vector<std::string>{options.path} : options.argv;
  std::vector<char*> argv;
  argv.reserve(argv_owned.size() + 1);
  for (auto& a : argv_owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_owned = options.env;
  std::vector<char*> envp;
  envp.reserve(env_owned.size() + 1);
  for (auto& e : env_owned) envp.push_back(e.data());
  envp.push_back(nullptr);

  Pipe in, out, err;
  for (auto [mode, pipe] : {std::pair{options.in, &in}, {options.out, &out}, {options.err, &err}}) {
    if (mode != Stdio::pipe) continue;
    if (int e = pipe->open(); e != 0) {
      result.error = e;
      return result;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (options.in == Stdio::pipe) {
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.out == Stdio::pipe) {
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (options.err == Stdio::pipe) {
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors opened elsewhere without close-on-exec must not reach the child either.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, options.path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.error = rc;
    return result;
  }

  Child& child = result.child;
  child.pid_ = pid;
  live_child_add(pid);
  // Called through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
  // A pidfd is close-on-exec by nature; -1 on kernels before 5.3.
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  child.in_ = std::exchange(in.write, -1);
  child.out_ = std::exchange(out.read, -1);
  child.err_ = std::exchange(err.read, -1);
  for (int fd : {child.in_, child.out_, child.err_}) {
    if (fd >= 0) set_nonblocking(fd);
  }
  child.stderr_tail_max_ = options.stderr_tail_max;
  return result;
}

std::string program_file() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

namespace {

// This process's arguments as the kernel keeps them, NUL-separated.
std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < (1u << 20))
    text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Marks every descriptor from 3 up close-on-exec, so that none leaks into the new program.
void descriptors_close_on_exec() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
    int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(dir);
}

}  // namespace

std::string process_replace(const std::string& path) {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.push_back(path);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The environment the program was started with, without what it set for itself.
  std::vector<std::string> vars;
  for (const auto& [name, value] : env()->all()) vars.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  descriptors_close_on_exec();
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execve(path.c_str(), argv.data(), envp.data());
  return "could not start " + path + ": " + error_text(errno);
}

}  // namespace tally::platform
