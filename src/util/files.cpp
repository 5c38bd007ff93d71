#include "util/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tally {

namespace {
constexpr const char* kTempSuffix = ".tmp";

FileStamp stamp_of(const struct stat& st) {
  const auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  FileStamp stamp;
  stamp.device = static_cast<std::uintmax_t>(st.st_dev);
  stamp.inode = static_cast<std::uintmax_t>(st.st_ino);
  stamp.size = static_cast<std::uintmax_t>(st.st_size);
  stamp.modified_ns = ns(st.st_mtim);
  stamp.changed_ns = ns(st.st_ctim);
  return stamp;
}

// Opens a data file without blocking (a FIFO or a device never stalls the caller) and keeps it
// only when it is a regular file, whose state goes to `st`: the descriptor, or -1 with why in
// `error` (the system's text, or "not a regular file"; nothing when nothing is at the path and
// `missing` is given, which is then set).
int regular_file_open(const fs::path& path, int flags, struct stat& st, std::string& error,
                      bool* missing = nullptr, unsigned mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) {
    if (missing != nullptr && errno == ENOENT) {
      *missing = true;
    } else {
      error = std::strerror(errno);
    }
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool fd_write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

FileReadResult file_read_result(const fs::path& path, std::size_t max_bytes) {
  FileReadResult result;
  struct stat st {};
  const int fd = regular_file_open(path, O_RDONLY, st, result.error, &result.missing);
  if (fd < 0) return result;
  result.stamp = stamp_of(st);
  const auto too_large = [&] {
    result.too_large = true;
    return "larger than " + std::to_string(max_bytes) + " bytes";
  };
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (size > max_bytes) {
    result.error = too_large();
    ::close(fd);
    return result;
  }
  std::string out;
  // One byte more than the size, so the read that finds the end needs no larger buffer.
  const std::size_t room = static_cast<std::size_t>(size) + 1;
  out.resize(room);
  std::size_t used = 0;
  for (;;) {
    // The file may grow while it is read: the buffer grows, up to one byte past the cap.
    if (used == out.size()) {
      if (used > max_bytes) {
        result.error = too_large();
        ::close(fd);
        return result;
      }
      const std::size_t more = std::max<std::size_t>(out.size() / 2, 4096);
      out.resize(std::min(out.size() + more, max_bytes == kNoSizeCap ? max_bytes : max_bytes + 1));
    }
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = std::strerror(errno);
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (used > max_bytes) {
    result.error = too_large();
    return result;
  }
  out.resize(used);
  result.bytes = std::move(out);
  return result;
}

std::optional<std::string> file_read(const fs::path& path, std::size_t max_bytes) {
  return file_read_result(path, max_bytes).bytes;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileReader::open(const fs::path& path) {
  if (fd_ >= 0) ::close(fd_);
  struct stat st {};
  std::string error;
  fd_ = regular_file_open(path, O_RDONLY, st, error);
  if (fd_ < 0) return false;
  stamp_ = stamp_of(st);
  return true;
}

long FileReader::read(char* out, std::size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, out, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::optional<std::pair<std::uintmax_t, std::uintmax_t>> FileReader::data_from(
    std::uintmax_t from) {
  const std::uintmax_t size = stamp_.size;
  if (fd_ < 0 || from >= size) return std::nullopt;
  const auto at = static_cast<off_t>(from);
  off_t begin = ::lseek(fd_, at, SEEK_DATA);
  off_t end = begin >= 0 ? ::lseek(fd_, begin, SEEK_HOLE) : -1;
  if (begin < 0) {
    if (errno == ENXIO) return std::nullopt;  // a hole up to the end
    begin = at;                               // no way to tell: all data
  }
  if (static_cast<std::uintmax_t>(begin) >= size) return std::nullopt;
  if (end < 0 || static_cast<std::uintmax_t>(end) > size) end = static_cast<off_t>(size);
  if (::lseek(fd_, begin, SEEK_SET) < 0) return std::nullopt;
  return std::pair{static_cast<std::uintmax_t>(begin), static_cast<std::uintmax_t>(end)};
}

fs::path file_link_target(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    fs::path next = fs::read_symlink(current, ec);
    if (ec) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

// One lock per target file, made when a writer first needs it and dropped when the last
// one is done with it.
struct FileWriteTurn::Entry {
  std::mutex mutex;
  int users = 0;
};

namespace {

std::mutex g_turns_mutex;
std::map<std::string, FileWriteTurn::Entry*>& turns() {
  static auto* map = new std::map<std::string, FileWriteTurn::Entry*>();
  return *map;
}

std::string turn_key(const fs::path& target) {
  std::error_code ec;
  fs::path absolute = fs::absolute(target, ec);
  return (ec ? target : absolute).lexically_normal().string();
}

fs::path turn_target(const fs::path& path, FileLinks links) {
  return links == FileLinks::followed ? file_link_target(path) : path;
}

}  // namespace

FileWriteTurn::FileWriteTurn(const fs::path& path, FileLinks links)
    : target_(turn_target(path, links)), key_(turn_key(target_)) {
  {
    std::lock_guard lock(g_turns_mutex);
    auto& entry = turns()[key_];
    if (entry == nullptr) entry = new Entry();
    ++entry->users;
    entry_ = entry;
  }
  entry_->mutex.lock();
}

FileWriteTurn::~FileWriteTurn() {
  entry_->mutex.unlock();
  std::lock_guard lock(g_turns_mutex);
  if (--entry_->users == 0) {
    turns().erase(key_);
    delete entry_;
  }
}

bool FileWriteTurn::same_turn(const fs::path& path, FileLinks links) const {
  return turn_key(turn_target(path, links)) == key_;
}

std::string file_write_atomic(const fs::path& path, std::string_view data, unsigned mode,
                              Durability durability) {
  // The temporary file is named after the process, so writers of one file within the
  // process take turns; otherwise two threads writing it would share a temporary file.
  FileWriteTurn turn(path);
  return file_write_atomic(turn, data, mode, durability);
}

namespace {

// Makes a rename to the path durable: the folder that holds it goes to the disk.
void parent_dir_sync(const fs::path& path) {
  const fs::path dir = path.parent_path();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// The temporary file of a write to `target`, named after the process, so writers of one file
// within the process take turns; a file left there by an earlier process with the same id goes
// first.
fs::path temp_path_of(const fs::path& target) {
  fs::path tmp = target;
  tmp += "." + std::to_string(::getpid()) + kTempSuffix;
  ::unlink(tmp.c_str());
  return tmp;
}

// Makes the temporary file new (never opened through a link someone put in its place), lets
// `fill` write it, and syncs it when durable. Answers the error text; the file is gone then.
std::string temp_file_fill(const fs::path& tmp, unsigned mode, bool durable,
                           const std::function<std::string(int fd)>& fill) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::strerror(errno);
  std::string error = fill(fd);
  if (error.empty() && durable && ::fsync(fd) != 0) error = std::strerror(errno);
  if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (!error.empty()) ::unlink(tmp.c_str());
  return error;
}

// Puts the temporary file in the target's place with one rename, the folder synced when
// durable. Answers the error text; the temporary file is gone then.
std::string temp_file_place(const fs::path& tmp, const fs::path& target, bool durable) {
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return std::strerror(e);
  }
  if (durable) parent_dir_sync(target);
  return {};
}

}  // namespace

std::string file_write_atomic(const FileWriteTurn& turn, std::string_view data, unsigned mode,
                              Durability durability) {
  const bool durable = durability == Durability::durable;
  const fs::path tmp = temp_path_of(turn.target());
  std::string error = temp_file_fill(tmp, mode, durable, [data](int fd) {
    return fd_write_all(fd, data) ? std::string() : std::string(std::strerror(errno));
  });
  if (!error.empty()) return error;
  return temp_file_place(tmp, turn.target(), durable);
}

bool file_is_named(const fs::path& path, const fs::path& name) {
  struct stat file {};
  struct stat named {};
  if (::stat(path.c_str(), &file) != 0 || ::lstat(name.c_str(), &named) != 0) return false;
  return file.st_dev == named.st_dev && file.st_ino == named.st_ino;
}

namespace {

std::atomic<LinkCall> link_call{nullptr};

int link_do(const char* from, const char* to) {
  const LinkCall call = link_call.load();
  return call != nullptr ? call(from, to) : ::link(from, to);
}

// Writes the bytes of the file at `from` to the new file open as `out`, its holes (a sparse
// file's ranges with no data) left holes, up to the size it had when opened. Answers the
// system's error text, empty when written.
std::string fd_copy_of(const fs::path& from, int out) {
  FileReader in;
  if (!in.open(from)) return errno_text_or(errno, "not a regular file");
  std::vector<char> buf(std::size_t{1} << 20);
  std::uintmax_t at = 0;
  while (const auto stretch = in.data_from(at)) {
    at = stretch->first;
    if (::lseek(out, static_cast<off_t>(at), SEEK_SET) < 0) return std::strerror(errno);
    while (at < stretch->second) {
      const auto want =
          static_cast<std::size_t>(std::min<std::uintmax_t>(buf.size(), stretch->second - at));
      const long n = in.read(buf.data(), want);
      if (n < 0) return std::strerror(errno);
      if (n == 0) break;  // the file was cut meanwhile
      if (!fd_write_all(out, std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
        return std::strerror(errno);
      }
      at += static_cast<std::uintmax_t>(n);
    }
    at = std::max(at, stretch->second);
  }
  // A hole at the end leaves the size to say where the file ends.
  if (::ftruncate(out, static_cast<off_t>(in.size())) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

void link_call_set(LinkCall call) { link_call.store(call); }

std::string file_keep_copy(const FileWriteTurn& from, const FileWriteTurn& to) {
  const fs::path tmp = temp_path_of(to.target());
  if (link_do(from.target().c_str(), tmp.c_str()) != 0) {
    // No hard link there: the copy is written, whole before it takes the name.
    std::string error = temp_file_fill(tmp, 0600, /*durable=*/true,
                                       [&from](int fd) { return fd_copy_of(from.target(), fd); });
    if (!error.empty()) return error;
  }
  return temp_file_place(tmp, to.target(), /*durable=*/true);
}

int temp_files_stale_remove(const fs::path& dir, std::string_view name_of) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  const std::string own = std::to_string(::getpid());
  int removed = 0;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(kTempSuffix)) continue;
    const std::string_view rest(name.data(), name.size() - std::strlen(kTempSuffix));
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    if (!name_of.empty() && rest.substr(0, dot) != name_of) continue;
    const std::string_view digits = rest.substr(dot + 1);
    if (digits.empty() || digits.size() > 9 || digits.front() == '0' || digits == own) continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::error_code st_ec;
    if (!fs::is_regular_file(entry.symlink_status(st_ec))) continue;
    const auto pid = static_cast<pid_t>(std::stol(std::string(digits)));
    // Only a process that is gone: EPERM means it runs under another user.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

namespace {

std::atomic<TruncateCall> truncate_call{nullptr};
std::atomic<std::uint64_t> append_turn_wait_count{0};

int truncate_do(int fd, off_t length) {
  const TruncateCall call = truncate_call.load();
  return call != nullptr ? call(fd, static_cast<std::int64_t>(length)) : ::ftruncate(fd, length);
}

// The appends of one file (the file itself: a link and its target, or a file under two names,
// are one) within the process take turns, so a write and the cut of its part, when it is cut
// short, are one step to the other appenders of the file: no other line lands between them.
// The entry also remembers where a part that could not be cut back ends the file.
struct AppendEntry {
  std::mutex mutex;
  int users = 0;
  std::optional<off_t> part_end;
};

std::mutex g_appends_mutex;
std::map<std::pair<dev_t, ino_t>, AppendEntry*>& appends() {
  static auto* map = new std::map<std::pair<dev_t, ino_t>, AppendEntry*>();
  return *map;
}

class AppendTurn {
 public:
  explicit AppendTurn(const struct stat& st) : key_(st.st_dev, st.st_ino) {
    {
      std::lock_guard lock(g_appends_mutex);
      auto& entry = appends()[key_];
      if (entry == nullptr) entry = new AppendEntry();
      ++entry->users;
      entry_ = entry;
    }
    if (!entry_->mutex.try_lock()) {
      append_turn_wait_count.fetch_add(1);
      entry_->mutex.lock();
    }
  }
  ~AppendTurn() {
    entry_->mutex.unlock();
    std::lock_guard lock(g_appends_mutex);
    if (--entry_->users == 0 && !entry_->part_end) {
      appends().erase(key_);
      delete entry_;
    }
  }
  AppendTurn(const AppendTurn&) = delete;
  AppendTurn& operator=(const AppendTurn&) = delete;

  // Held while the turn is: no other appender of the process reads or sets it meanwhile.
  std::optional<off_t>& part_end() { return entry_->part_end; }

 private:
  std::pair<dev_t, ino_t> key_;
  AppendEntry* entry_ = nullptr;
};

// Appends the bytes to a file open for appending with one write, so lines of several writers
// never interleave, in the file's append turn. A write cut short (a full disk, the file size
// limit) leaves no part of the bytes for the next append to join its first line to: the part
// is cut off again, which within the turn cuts only this write's bytes, while the file still
// ends where the part does (a writer of another process may have added a line after it, which
// stays). Where the cut fails (a file that takes appends only, an I/O error), the part stays,
// the failure is answered, and the next append of the process that finds the file still
// ending with that part begins with the line end the part lacks: the part becomes a line of
// its own and the next line is whole. Answers the system's text, or that the file was written
// only in part (and why the part could not be cut off); empty when written.
std::string fd_append_once(int fd, std::string_view data) {
  if (data.empty()) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno_text_or(errno, "the file could not be written");
  AppendTurn turn(st);
  std::string ended;
  std::string_view out = data;
  if (turn.part_end()) {
    // Its size now, in the turn: other appenders of the process may have written meanwhile.
    if (::fstat(fd, &st) == 0 && *turn.part_end() == st.st_size) {
      ended.reserve(data.size() + 1);
      ended += '\n';
      ended += data;
      out = ended;
    } else {
      // Another file at the name, or lines of another process after the part.
      turn.part_end().reset();
    }
  }
  for (;;) {
    const ssize_t n = ::write(fd, out.data(), out.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_text_or(errno, "the file could not be written");
    if (static_cast<std::size_t>(n) == out.size()) {
      turn.part_end().reset();
      return {};
    }
    // On a file open for appending, the offset is where the part written ends.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < n || ::fstat(fd, &st) != 0) return "the file was written only in part";
    if (st.st_size != end) {
      // Another process's bytes follow the part: cutting it would cut them.
      turn.part_end().reset();
      return "the file was written only in part";
    }
    if (truncate_do(fd, end - n) != 0) {
      const int error = errno;
      turn.part_end() = end;
      return "the file was written only in part, and the part could not be cut off (" +
             errno_text_or(error, "the file could not be cut") + ")";
    }
    return "the file was written only in part";
  }
}

}  // namespace

void truncate_call_set(TruncateCall call) { truncate_call.store(call); }

std::uint64_t append_turn_waits() { return append_turn_wait_count.load(); }

std::string file_append(const fs::path& path, std::string_view data, unsigned mode) {
  struct stat st {};
  std::string error;
  const int fd = regular_file_open(path, O_WRONLY | O_APPEND | O_CREAT, st, error, nullptr, mode);
  if (fd < 0) return error;
  error = fd_append_once(fd, data);
  ::close(fd);
  return error;
}

namespace {

std::atomic<FlockCall> flock_call{nullptr};

// What a try for a lock on a file came to.
enum class FileLock {
  taken,  // held (or dropped, for LOCK_UN)
  busy,   // held by another, with LOCK_NB
  none,   // the file system has no such locks
  failed,
};

// Takes or drops a flock on the open file, again after an interruption.
FileLock fd_flock(int fd, int operation) {
  const FlockCall call = flock_call.load();
  while ((call != nullptr ? call(fd, operation) : ::flock(fd, operation)) != 0) {
    switch (errno) {
      case EINTR:
        continue;
      case EWOULDBLOCK:
        return FileLock::busy;
      // Some network and FUSE file systems answer flock with one of these.
      case ENOLCK:
      case EOPNOTSUPP:
      case ENOSYS:
      case EINVAL:
        return FileLock::none;
      default:
        return FileLock::failed;
    }
  }
  return FileLock::taken;
}

// A shared lock on the open file, without waiting on whoever holds it alone. A renamer of
// this program holds it for a rename or a cut, which takes a few milliseconds at most, so
// those are waited out; past them the holder is another program (or one of its own locks
// on the log), and the append goes on without the lock, as where there are no such locks.
FileLock fd_flock_shared_briefly(int fd) {
  for (int tries = 0;; ++tries) {
    const FileLock shared = fd_flock(fd, LOCK_SH | LOCK_NB);
    if (shared != FileLock::busy) return shared;
    if (tries == 10) return FileLock::none;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Whether the open file is the one at the path (a link there is not followed), and its size.
bool fd_at_path(int fd, const fs::path& path, std::uintmax_t* size = nullptr) {
  struct stat open_st {};
  struct stat path_st {};
  if (::fstat(fd, &open_st) != 0 || ::lstat(path.c_str(), &path_st) != 0) return false;
  if (size != nullptr) *size = static_cast<std::uintmax_t>(open_st.st_size);
  return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

// Cuts the log open as `fd`, at the path, to its newest lines: those that begin in its last
// `keep` bytes, moved to its start. A file whose lines cannot be moved begins anew; one that
// cannot be cut is left to the next append that finds it full.
void fd_keep_newest(int fd, const fs::path& path, std::uintmax_t keep) {
  // The log's own descriptor appends every write, so the lines are moved through another.
  const int rw = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  struct stat fd_st {};
  struct stat rw_st {};
  if (rw < 0 || ::fstat(fd, &fd_st) != 0 || ::fstat(rw, &rw_st) != 0 ||
      fd_st.st_dev != rw_st.st_dev || fd_st.st_ino != rw_st.st_ino) {
    if (rw >= 0) ::close(rw);
    (void)!::ftruncate(fd, 0);
    return;
  }
  const auto size = static_cast<std::uintmax_t>(rw_st.st_size);
  std::vector<char> buf(std::size_t{64} << 10);
  // Reads up to a buffer at `at`; 0 at the end or on a failure.
  auto read_at = [&](std::uintmax_t at) -> std::size_t {
    for (;;) {
      const ssize_t n = ::pread(rw, buf.data(), buf.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  };
  // The first line that begins at or past size - keep.
  std::uintmax_t from = 0;
  if (size > keep) {
    from = size - keep - 1;
    for (;;) {
      const std::size_t n = read_at(from);
      const void* nl = n > 0 ? std::memchr(buf.data(), '\n', n) : nullptr;
      if (n == 0 || nl != nullptr) {
        from = n == 0 ? size : from + (static_cast<const char*>(nl) - buf.data()) + 1;
        break;
      }
      from += n;
    }
  }
  std::uintmax_t to = 0;
  bool moved = true;
  while (moved && from < size) {
    const std::size_t n = read_at(from);
    moved = n > 0 && ::pwrite(rw, buf.data(), n, static_cast<off_t>(to)) == static_cast<ssize_t>(n);
    from += n;
    to += n;
  }
  (void)!::ftruncate(rw, moved ? static_cast<off_t>(to) : 0);
  ::close(rw);
}

}  // namespace

void flock_call_set(FlockCall call) { flock_call.store(call); }

bool file_append_rotated(const fs::path& path, std::string_view data, std::uintmax_t rotate_at,
                         unsigned mode, int* kept_error) {
  // A rename between the open and the lock leaves the old file open: it is closed and the
  // new one at the path opened. Each such turn needs another writer to fill a whole file
  // meanwhile, so a few tries are plenty.
  for (int tries = 0; tries < 8; ++tries) {
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return false;
    struct stat st {};
    const FileLock shared = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                                ? fd_flock_shared_briefly(fd)
                                : FileLock::failed;
    if (shared == FileLock::failed) {
      ::close(fd);
      return false;
    }
    if (!fd_at_path(fd, path)) {
      ::close(fd);
      continue;
    }
    const bool ok = fd_append_once(fd, data).empty();
    // The writer that finds the file full renames it, alone: appenders that opened it before
    // are done with it, and those that wait find another file at the path and open that.
    // While another appender holds the file, the rename is left to a later append.
    std::uintmax_t size = 0;
    if (fd_at_path(fd, path, &size) && size >= rotate_at &&
        (shared == FileLock::none || fd_flock(fd, LOCK_UN) == FileLock::taken)) {
      const FileLock alone = fd_flock(fd, LOCK_EX | LOCK_NB);
      if ((alone == FileLock::taken || alone == FileLock::none) && fd_at_path(fd, path, &size) &&
          size >= rotate_at) {
        fs::path old = path;
        old += ".1";
        if (::rename(path.c_str(), old.c_str()) != 0) {
          const int error = errno;
          fd_keep_newest(fd, path, rotate_at / 2);
          if (kept_error != nullptr) *kept_error = error;
        }
      }
    }
    ::close(fd);
    return ok;
  }
  return false;
}

bool dir_create_all(const fs::path& path, unsigned mode) {
  if (path.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path && !dir_create_all(parent, mode)) return false;
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  return fs::is_directory(path, ec);
}

bool file_remove(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return true;
  return errno == ENOENT;
}

std::string errno_text_or(int e, const char* fallback) {
  return e != 0 ? std::string(std::strerror(e)) : std::string(fallback);
}

}  // namespace tally
