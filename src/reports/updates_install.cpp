#include "reports/updates_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/files.h"

namespace tally {

namespace {

namespace fs = std::filesystem;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

void dir_sync(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string program_file_replaceable(const fs::path& program) {
  struct stat st {};
  if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "Tallymere could not find its own program file to update";
  const fs::path dir = program.parent_path();
  if (::access(program.c_str(), W_OK) != 0 || ::access(dir.c_str(), W_OK | X_OK) != 0 ||
      st.st_uid != ::geteuid()) {
    return "Tallymere was installed by the system's package manager; update it with the "
           "package manager";
  }
  return {};
}

std::string program_file_replace(const fs::path& program, std::string_view bytes) {
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return errno_text("cannot read " + program.string());
  std::string pattern = (program.parent_path() / ".tallymere-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return errno_text("cannot make a folder beside " + program.string());
  const fs::path folder = pattern;
  const fs::path staged = folder / program.filename();
  std::string error;
  // mkdtemp makes the folder 0700 and this process its owner, so nobody else can put or
  // swap a file there; O_EXCL makes sure the file is the one written here.
  int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    error = errno_text("cannot write the update");
  } else {
    const mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IXUSR;
    if (!fd_write_all(fd, bytes) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
      error = errno_text("cannot write the update");
    if (::close(fd) != 0 && error.empty()) error = errno_text("cannot write the update");
    if (error.empty() && ::rename(staged.c_str(), program.c_str()) != 0)
      error = errno_text("cannot put the update in place of " + program.string());
    if (error.empty()) dir_sync(program.parent_path());
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return error;
}

}  // namespace tally
