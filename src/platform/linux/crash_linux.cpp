#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/crash.h"
#include "platform/thread.h"

namespace tally::platform {

namespace {

thread_local bool t_crash_in_progress = false;
thread_local bool t_is_helper = false;

// The helper's two pipes: a byte on the first starts the job, a byte on the second says
// it has finished.
int g_start_pipe[2] = {-1, -1};
int g_done_pipe[2] = {-1, -1};
std::atomic<bool> g_helper_running{false};
std::atomic<bool> g_busy{false};
std::atomic<CrashJob> g_job{nullptr};
std::atomic<void*> g_job_data{nullptr};

int64_t monotonic_ms() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void helper_main() {
  t_is_helper = true;
  for (;;) {
    char byte = 0;
    ssize_t n = ::read(g_start_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    CrashJob job = g_job.load();
    if (job != nullptr) job(g_job_data.load());
    while (::write(g_done_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
}

// Takes the helper for one crash job, waiting for another crash's job until the deadline.
bool helper_acquire(int64_t deadline) noexcept {
  bool expected = false;
  while (!g_busy.compare_exchange_strong(expected, true)) {
    expected = false;
    if (monotonic_ms() >= deadline) return false;
    poll(nullptr, 0, 10);
  }
  return true;
}

// Runs the job on the helper taken by helper_acquire and waits for it until the deadline.
bool helper_run_acquired(CrashJob job, void* data, int64_t deadline) noexcept {
  // Drop a finish byte that a job left behind after its caller stopped waiting.
  char byte = 0;
  while (::read(g_done_pipe[0], &byte, 1) > 0) {
  }
  g_job.store(job);
  g_job_data.store(data);
  byte = 1;
  ssize_t written;
  do {
    written = ::write(g_start_pipe[1], &byte, 1);
  } while (written < 0 && errno == EINTR);
  if (written != 1) {
    g_busy.store(false);
    return false;
  }
  for (;;) {
    int64_t left = deadline - monotonic_ms();
    // Past the deadline the helper may still be running the job: it stays taken.
    if (left <= 0) return false;
    pollfd done{g_done_pipe[0], POLLIN, 0};
    int rc = poll(&done, 1, static_cast<int>(left));
    if (rc < 0 && errno != EINTR) return false;
    if (rc > 0 && ::read(g_done_pipe[0], &byte, 1) == 1) {
      g_busy.store(false);
      return true;
    }
  }
}

struct FatalSignal {
  int number;
  const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

struct sigaction g_previous[kSignalCount];
std::atomic<FatalSignalJob> g_signal_job{nullptr};
int g_signal_limit_ms = 0;

// What the helper needs of the signal being handled; one at a time (g_busy).
struct SignalCrash {
  const char* signal_name;
  char thread_name[64];
} g_signal_crash;

void signal_crash_run(void* data) {
  auto* crash = static_cast<SignalCrash*>(data);
  FatalSignalJob job = g_signal_job.load();
  if (job != nullptr) job(crash->signal_name, crash->thread_name);
}

// Hands the signal to the action installed before ours, or to the default action, and
// makes sure the process ends when that action returns.
void signal_pass_on(int index, int number, siginfo_t* info, void* ucontext) {
  const struct sigaction& previous = g_previous[index];
  bool is_function = (previous.sa_flags & SA_SIGINFO) != 0
                         ? previous.sa_sigaction != nullptr
                         : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
  if (is_function) {
    sigaction(number, &previous, nullptr);
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
      previous.sa_sigaction(number, info, ucontext);
    } else {
      previous.sa_handler(number);
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  // Blocked while this handler runs: delivered with the default action as it returns.
  raise(number);
}

void on_fatal_signal(int number, siginfo_t* info, void* ucontext) {
  int saved_errno = errno;
  int index = 0;
  while (index < kSignalCount && kFatalSignals[index].number != number) ++index;
  if (index == kSignalCount) return;
  if (!t_is_helper && g_helper_running.load() && crash_flag_enter()) {
    int64_t deadline = monotonic_ms() + g_signal_limit_ms;
    if (helper_acquire(deadline)) {
      g_signal_crash.signal_name = kFatalSignals[index].name;
      thread_name_copy(g_signal_crash.thread_name, sizeof g_signal_crash.thread_name);
      helper_run_acquired(signal_crash_run, &g_signal_crash, deadline);
    }
  }
  signal_pass_on(index, number, info, ucontext);
  errno = saved_errno;
}

bool alternate_stack_ensure() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return true;
  constexpr std::size_t kSize = 64 * 1024;
  void* memory = std::malloc(kSize);  // kept for the life of the thread
  if (memory == nullptr) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kSize;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) != 0) {
    std::free(memory);
    return false;
  }
  return true;
}

}  // namespace

bool crash_flag_enter() noexcept {
  if (t_crash_in_progress) return false;
  t_crash_in_progress = true;
  return true;
}

bool crash_helper_start() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (g_helper_running.load()) return true;
  if (g_start_pipe[0] < 0 && pipe2(g_start_pipe, O_CLOEXEC) != 0) return false;
  if (g_done_pipe[0] < 0 && pipe2(g_done_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  const bool started = thread_start([] {
    try {
      thread_name_set("crash-helper");
    } catch (...) {
    }
    helper_main();
  });
  if (!started) return false;
  g_helper_running.store(true);
  return true;
}

bool crash_helper_run(CrashJob job, void* data, int limit_ms) noexcept {
  if (!g_helper_running.load() || t_is_helper) return false;
  int64_t deadline = monotonic_ms() + limit_ms;
  if (!helper_acquire(deadline)) return false;
  return helper_run_acquired(job, data, deadline);
}

bool fatal_signals_install(FatalSignalJob job, int limit_ms) {
  static std::mutex mutex;
  static bool installed = false;
  std::lock_guard lock(mutex);
  if (installed) return true;
  g_signal_job.store(job);
  g_signal_limit_ms = limit_ms;
  alternate_stack_ensure();
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kFatalSignals[i].number, &action, &g_previous[i]) != 0) return false;
  }
  installed = true;
  return true;
}

}  // namespace tally::platform
