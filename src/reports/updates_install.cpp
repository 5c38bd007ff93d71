#include "reports/updates_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/ascii.h"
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

constexpr std::string_view kUpdateFolderPrefix = ".tallymere-update-";

// Whether the name is one mkdtemp makes of the install folder's pattern.
bool update_folder_named(std::string_view name) {
  if (!name.starts_with(kUpdateFolderPrefix) || name.size() != kUpdateFolderPrefix.size() + 6)
    return false;
  return std::all_of(name.begin() + kUpdateFolderPrefix.size(), name.end(),
                     [](char c) { return ascii_alnum(c); });
}

// Opens the folder at the path itself (not a link there) and locks it alone: the install's
// own folder waits for the lock, a clean-up never does. -1 when it is not this user's folder,
// when it is no longer the one at the path once locked, or when it cannot be locked: a
// clean-up then leaves it, while an install goes on without the lock on a file system
// without such locks.
int update_folder_lock(const fs::path& folder, bool own) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  int locked = -1;
  int error = 0;
  do {
    locked = ::flock(fd, own ? LOCK_EX : LOCK_EX | LOCK_NB);
    error = locked == 0 ? 0 : errno;
  } while (error == EINTR);
  struct stat open_st {};
  struct stat path_st {};
  if ((error != 0 && (!own || error == EWOULDBLOCK)) || ::fstat(fd, &open_st) != 0 ||
      open_st.st_uid != ::geteuid() || ::lstat(folder.c_str(), &path_st) != 0 ||
      open_st.st_dev != path_st.st_dev || open_st.st_ino != path_st.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A folder of its own beside the program for one install, held locked until it is removed,
// so that no clean-up of another start or install takes it meanwhile.
struct UpdateFolder {
  fs::path path;
  int lock = -1;

  ~UpdateFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
    if (lock >= 0) ::close(lock);
  }
};

// Makes the folder and locks it. A clean-up that found it between the two removed it; the
// next name is tried then.
std::string update_folder_make(const fs::path& program, UpdateFolder& out) {
  for (int tries = 0; tries < 8; ++tries) {
    std::string pattern = (program.parent_path() / kUpdateFolderPrefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      return errno_text("cannot make a folder beside " + program.string());
    out.lock = update_folder_lock(pattern, true);
    if (out.lock >= 0) {
      out.path = pattern;
      return {};
    }
    ::rmdir(pattern.c_str());
  }
  return "cannot make a folder beside " + program.string() + " that stays there";
}

}  // namespace

int update_folders_stale_remove(const fs::path& dir) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    if (!update_folder_named(folder.filename().string())) continue;
    // A running install holds its folder locked; one that was killed holds nothing.
    const int lock = update_folder_lock(folder, false);
    if (lock < 0) continue;
    std::error_code removing;
    if (fs::remove_all(folder, removing) > 0 && !removing) ++removed;
    ::close(lock);
  }
  return removed;
}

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
  update_folders_stale_remove(program.parent_path());
  UpdateFolder folder;
  if (std::string why = update_folder_make(program, folder); !why.empty()) return why;
  const fs::path staged = folder.path / program.filename();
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
  return error;
}

}  // namespace tally
