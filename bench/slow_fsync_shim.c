// A shim put in front of a program with LD_PRELOAD by bench/settings_stall_bench.py: every
// fsync or fdatasync of a file or folder under one of the ':'-separated folders of
// TALLYMERE_BENCH_FSYNC_UNDER takes TALLYMERE_BENCH_FSYNC_MS milliseconds longer (1000 when
// unset), as on a busy disk or a network home folder. Other files sync as they are.
//   cc -shared -fPIC -O2 -o slow_fsync.so bench/slow_fsync_shim.c -ldl
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int is_under(int fd) {
  const char* under = getenv("TALLYMERE_BENCH_FSYNC_UNDER");
  if (under == NULL || *under == '\0') return 0;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  for (const char* at = under; *at != '\0';) {
    const char* end = strchr(at, ':');
    const size_t length = end ? (size_t)(end - at) : strlen(at);
    if (length > 0 && n >= (ssize_t)length && memcmp(target, at, length) == 0 &&
        (n == (ssize_t)length || target[length] == '/')) {
      return 1;
    }
    if (!end) break;
    at = end + 1;
  }
  return 0;
}

static void slow(int fd) {
  if (!is_under(fd)) return;
  const char* text = getenv("TALLYMERE_BENCH_FSYNC_MS");
  const long ms = text ? strtol(text, NULL, 10) : 1000;
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  slow(fd);
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  slow(fd);
  return real(fd);
}
