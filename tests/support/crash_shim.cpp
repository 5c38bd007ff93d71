// A library a test preloads into a program (LD_PRELOAD) so that the program dies at one step of
// its file writes, as a crash or a power cut would end it there: before its Nth call of link,
// rename, write or fsync (TALLYMERE_CRASH_AT=N, counted from 1) it kills itself with SIGKILL.
// Unset, or past the calls the program makes, it changes nothing. With TALLYMERE_NO_LINKS set,
// every link fails as on a file system without hard links (EXDEV), after its step.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

long crash_step() {
  static const long at = [] {
    const char* value = std::getenv("TALLYMERE_CRASH_AT");
    return value != nullptr ? std::atol(value) : 0;
  }();
  return at;
}

std::atomic<long> g_steps{0};

// Counts a step, and ends the program at the one named.
void crash_step_take() {
  if (crash_step() > 0 && g_steps.fetch_add(1) + 1 == crash_step()) ::raise(SIGKILL);
}

// Whether links fail here, as on a file system without them.
bool links_fail() {
  static const bool fail = std::getenv("TALLYMERE_NO_LINKS") != nullptr;
  return fail;
}

template <typename Call>
Call next_call(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int link(const char* from, const char* to) {
  static const auto call = next_call<int (*)(const char*, const char*)>("link");
  crash_step_take();
  if (links_fail()) {
    errno = EXDEV;
    return -1;
  }
  return call(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static const auto call = next_call<int (*)(int, const char*, int, const char*, int)>("linkat");
  crash_step_take();
  if (links_fail()) {
    errno = EXDEV;
    return -1;
  }
  return call(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to) {
  static const auto call = next_call<int (*)(const char*, const char*)>("rename");
  crash_step_take();
  return call(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto call = next_call<int (*)(int, const char*, int, const char*)>("renameat");
  crash_step_take();
  return call(from_dir, from, to_dir, to);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto call = next_call<ssize_t (*)(int, const void*, size_t)>("write");
  crash_step_take();
  return call(fd, bytes, size);
}

int fsync(int fd) {
  static const auto call = next_call<int (*)(int)>("fsync");
  crash_step_take();
  return call(fd);
}

int fdatasync(int fd) {
  static const auto call = next_call<int (*)(int)>("fdatasync");
  crash_step_take();
  return call(fd);
}

}  // extern "C"
