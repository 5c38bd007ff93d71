#include "platform/linux/gtk/gtk_instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace tally::platform {

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

void InstanceLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

InstanceLock::Result InstanceLock::acquire(std::string_view app_id, std::string& error) {
  if (fd_ >= 0) return Result::acquired;
  std::string path = std::string(g_get_user_runtime_dir()) + "/" + std::string(app_id) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
  fd_ = fd;
  return Result::acquired;
}

}  // namespace tally::platform
