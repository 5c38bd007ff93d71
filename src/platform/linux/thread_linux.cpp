#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "platform/thread.h"

namespace tally::platform {

namespace {
thread_local char t_name[64] = {0};
}

void thread_name_set(const std::string& name) {
  std::size_t n = std::min(name.size(), sizeof t_name - 1);
  std::memcpy(t_name, name.data(), n);
  t_name[n] = 0;
  std::string kernel = name.substr(0, 15);
  pthread_setname_np(pthread_self(), kernel.c_str());
}

bool thread_is_main() noexcept { return ::syscall(SYS_gettid) == ::getpid(); }

std::size_t thread_name_copy(char* buf, std::size_t size) noexcept {
  if (size == 0) return 0;
  const char* src = t_name[0] != 0 ? t_name : (thread_is_main() ? "main" : "unnamed");
  std::size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(buf, src, n);
  buf[n] = 0;
  return n;
}

bool thread_run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(
                     &thread, &attr,
                     [](void* arg) -> void* {
                       (*static_cast<const std::function<void()>*>(arg))();
                       return nullptr;
                     },
                     const_cast<std::function<void()>*>(&fn)) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

std::string thread_name_get() {
  char buf[64];
  std::size_t n = thread_name_copy(buf, sizeof buf);
  return std::string(buf, n);
}

namespace {

std::mutex g_starter_mutex;
std::function<void(std::function<void()>)>& starter_ref() {
  static auto* starter = new std::function<void(std::function<void()>)>();
  return *starter;
}

}  // namespace

void thread_detached_start(std::function<void()> fn) {
  std::function<void(std::function<void()>)> starter;
  {
    std::lock_guard lock(g_starter_mutex);
    starter = starter_ref();
  }
  if (starter) {
    starter(std::move(fn));
    return;
  }
  std::thread(std::move(fn)).detach();
}

void thread_starter_set(std::function<void(std::function<void()>)> starter) {
  std::lock_guard lock(g_starter_mutex);
  starter_ref() = std::move(starter);
}

}  // namespace tally::platform
