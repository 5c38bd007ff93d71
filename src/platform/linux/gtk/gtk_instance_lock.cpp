#include "platform/linux/gtk/gtk_instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace tally::platform {

namespace {

// What an ending holder writes into the lock file.
constexpr std::string_view kEnding = "ending\n";

std::string lock_path(std::string_view app_id) {
  return std::string(g_get_user_runtime_dir()) + "/" + std::string(app_id) + ".lock";
}

}  // namespace

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

void InstanceLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

InstanceLock::Result InstanceLock::acquire(std::string_view app_id, std::string& error) {
  if (fd_ >= 0) return Result::acquired;
  const std::string path = lock_path(app_id);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    error = "could not open " + path + ": " + std::strerror(errno);
    return Result::failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Result::held_elsewhere;
    error = "could not lock " + path + ": " + std::strerror(err);
    return Result::failed;
  }
  // An ending copy's word, left when it ended, is not this copy's.
  if (::ftruncate(fd, 0) != 0) {
    // The word stays: a later start waits for this copy's end as for an ending one's, no more.
  }
  fd_ = fd;
  return Result::acquired;
}

InstanceLock::Result InstanceLock::acquire_after_ending(std::string_view app_id, std::string& error,
                                                        std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const Result result = acquire(app_id, error);
    if (result != Result::held_elsewhere || !holder_ending(app_id)) return result;
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "the copy that is ending still holds " + lock_path(app_id) + " after " +
              std::to_string(wait.count() / 1000) + " s";
      return Result::failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void InstanceLock::mark_ending() {
  if (fd_ < 0) return;
  if (::pwrite(fd_, kEnding.data(), kEnding.size(), 0) != static_cast<ssize_t>(kEnding.size())) {
    // Without the word a start hands over to this copy as before.
  }
}

bool InstanceLock::holder_ending(std::string_view app_id) {
  const std::string path = lock_path(app_id);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  char buf[16];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::pread(fd, buf, sizeof buf, 0);
  ::close(fd);
  return n == static_cast<ssize_t>(kEnding.size()) &&
         std::string_view(buf, static_cast<std::size_t>(n)) == kEnding;
}

}  // namespace tally::platform
