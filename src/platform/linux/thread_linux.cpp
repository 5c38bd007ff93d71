/*
 * Starts threads over pthreads with an optional stack size, gives each job an alternate signal
 * stack while it runs, and keeps a name per thread. thread_create serves both the detached
 * thread_start and thread_run_with_stack, which joins at once. thread_detached_start hands jobs to
 * the starter that thread_starter_set put in place, when there is one, and otherwise starts a
 * detached thread, throwing when that fails.
 */
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/thread.h"

namespace tally::platform {

namespace {
// The program's own copy of this thread's name, up to 63 bytes; empty until thread_name_set runs
// on this thread.
thread_local char t_name[64] = {0};

// An alternate signal stack for the calling thread while the object lives, unless the
// thread has one already.
class AlternateStack {
 public:
  AlternateStack() {
    stack_t current{};
    // A stack already enabled for this thread is left alone, and memory_ stays null so the
    // destructor does not disable it.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    constexpr std::size_t kBytes = 64 * 1024;
    void* memory = std::malloc(kBytes);
    if (memory == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
      std::free(memory);
      return;
    }
    memory_ = memory;
  }
  ~AlternateStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory_);
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;

 private:
  void* memory_ = nullptr;
};

// Starts a thread running fn; it is joinable when `detached` is false.
bool thread_create(pthread_t& thread, std::size_t stack_bytes, bool detached,
                   std::function<void()> fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // A stack_bytes of 0 keeps the default stack size; if either attribute fails, no thread is
  // started.
  bool ok = (stack_bytes == 0 || pthread_attr_setstacksize(&attr, stack_bytes) == 0) &&
            (!detached || pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0);
  // Heap-owned so the job outlives this call; the new thread takes ownership of it in body.
  auto job = std::make_unique<std::function<void()>>(std::move(fn));
  if (ok) {
    // An exception that leaves fn ends the process, as it does on any thread.
    ok =
        pthread_create(
            &thread, &attr,
            [](void* arg) noexcept -> void* {
              std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
              AlternateStack alternate;
              (*body)();
              return nullptr;
            },
            job.get()) == 0;
    // Only a started thread owns the job; on failure job still frees it when this function
    // returns.
    if (ok) job.release();
  }
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

void thread_name_set(const std::string& name) {
  // Truncates to 63 bytes: a 100-byte name keeps its first 63, leaving room for the terminator.
  std::size_t n = std::min(name.size(), sizeof t_name - 1);
  std::memcpy(t_name, name.data(), n);
  t_name[n] = 0;
  // Linux limits kernel thread names to 15 bytes plus the terminator, so only the kernel's copy is
  // shortened this far.
  std::string kernel = name.substr(0, 15);
  pthread_setname_np(pthread_self(), kernel.c_str());
}

// On Linux the main thread's kernel thread id equals the process id.
bool thread_is_main() noexcept { return ::syscall(SYS_gettid) == ::getpid(); }

unsigned cores_usable() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the CPUs this process may run on; when the affinity query fails, falls back to the
  // hardware count, but never below 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t thread_name_copy(char* buf, std::size_t size) noexcept {
  if (size == 0) return 0;
  // A thread that never set a name reads as "main" or "unnamed".
  const char* src = t_name[0] != 0 ? t_name : (thread_is_main() ? "main" : "unnamed");
  std::size_t n = std::strlen(src);
  // With size 5 and "unnamed", copies "unna" and returns 4.
  if (n >= size) n = size - 1;
  std::memcpy(buf, src, n);
  buf[n] = 0;
  return n;
}

bool thread_start(std::function<void()> fn, std::size_t stack_bytes) {
  pthread_t thread;
  return thread_create(thread, stack_bytes, true, std::move(fn));
}

bool thread_run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
  pthread_t thread;
  // fn is captured by reference, which stays valid because the join below waits for the thread to
  // end.
  if (!thread_create(thread, stack_bytes, false, [&fn] { fn(); })) return false;
  pthread_join(thread, nullptr);
  return true;
}

std::string thread_name_get() {
  char buf[64];
  std::size_t n = thread_name_copy(buf, sizeof buf);
  return std::string(buf, n);
}

namespace {

std::mutex g_starter_mutex;
std::function<void(std::function<void()>)>& starter_ref() {
  // Allocated and never deleted, so no destructor runs on the starter at static teardown.
  static auto* starter = new std::function<void(std::function<void()>)>();
  return *starter;
}

}  // namespace

void thread_detached_start(std::function<void()> fn) {
  std::function<void(std::function<void()>)> starter;
  {
    std::lock_guard lock(g_starter_mutex);
    // Copied under the lock and called outside it, so a starter may itself call thread_starter_set
    // or thread_detached_start without deadlock.
    starter = starter_ref();
  }
  if (starter) {
    starter(std::move(fn));
    return;
  }
  if (!thread_start(std::move(fn))) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "a thread could not be started");
  }
}

void thread_starter_set(std::function<void(std::function<void()>)> starter) {
  std::lock_guard lock(g_starter_mutex);
  starter_ref() = std::move(starter);
}

}  // namespace tally::platform
