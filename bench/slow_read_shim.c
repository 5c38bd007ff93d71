// A shim put in front of a program with LD_PRELOAD by bench/history_stall_bench.py: every read
// of a file named history.jsonl takes as long as it would at TALLYMERE_BENCH_READ_BPS bytes a
// second (20 MB/s when unset), as on a slow network home folder. Other files read as they are.
//   cc -shared -fPIC -O2 -o slow_read.so bench/slow_read_shim.c -ldl
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char kName[] = "/history.jsonl";

static int is_history(int fd) {
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  const size_t name = sizeof kName - 1;
  return n >= (ssize_t)name && memcmp(target + n - name, kName, name) == 0;
}

static double bytes_per_second(void) {
  const char* text = getenv("TALLYMERE_BENCH_READ_BPS");
  const double rate = text ? strtod(text, NULL) : 0;
  return rate > 0 ? rate : 20e6;
}

ssize_t read(int fd, void* buf, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const ssize_t got = real(fd, buf, count);
  if (got > 0 && is_history(fd)) {
    const double s = (double)got / bytes_per_second();
    struct timespec wait = {(time_t)s, (long)((s - (double)(time_t)s) * 1e9)};
    while (nanosleep(&wait, &wait) != 0) {
    }
  }
  return got;
}
