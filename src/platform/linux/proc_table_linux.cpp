#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/proc_table.h"

namespace tally::platform {

namespace {

// A descriptor closed when the scope ends.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over (to fdopendir) without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A directory stream closed when the scope ends.
class Dir {
 public:
  explicit Dir(DIR* dir) : dir_(dir) {}
  ~Dir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 10 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int root_open(std::string_view root) {
  return ::open(std::string(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens a directory below `at` as a stream; nullptr when it cannot be opened.
DIR* dir_open_at(int at, const std::string& path) {
  Fd fd(::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return nullptr;
  DIR* dir = ::fdopendir(fd.get());
  if (dir != nullptr) fd.release();
  return dir;
}

// Up to `max` bytes of a descriptor. Files of the process table report no size; a read
// that does not fill the space offered means their end was reached.
std::optional<std::string> fd_read(int fd, std::size_t max) {
  std::string out;
  char buf[8192];
  while (out.size() < max) {
    const std::size_t want = std::min(sizeof buf, max - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < want) break;
  }
  return out;
}

// The inodes of the sockets a process holds open, sorted.
std::vector<uint64_t> socket_inodes(int root_fd, std::string_view pid) {
  std::vector<uint64_t> inodes;
  Dir dir(dir_open_at(root_fd, std::string(pid) + "/fd"));
  if (dir.get() == nullptr) return inodes;
  const int dfd = ::dirfd(dir.get());
  constexpr std::string_view kPrefix = "socket:[";
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    ssize_t n = ::readlinkat(dfd, entry->d_name, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) continue;
    std::string_view link(target, static_cast<std::size_t>(n));
    if (link.substr(0, kPrefix.size()) != kPrefix || link.back() != ']') continue;
    link = link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1);
    uint64_t inode = 0;
    auto [end, ec] = std::from_chars(link.data(), link.data() + link.size(), inode);
    if (ec == std::errc() && end == link.data() + link.size()) inodes.push_back(inode);
  }
  std::sort(inodes.begin(), inodes.end());
  return inodes;
}

// One line of a socket table ("sl local rem st ... uid timeout inode ..."): whether it is a
// socket in another state than listening, and the local port when the socket listens and its
// inode is one of `inodes`.
struct TableLine {
  bool other_state = false;
  std::optional<uint16_t> port;
};

TableLine table_line_read(std::string_view line, const std::vector<uint64_t>& inodes) {
  std::string_view fields[10];
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < 10) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields[count++] = line.substr(start, i - start);
  }
  constexpr std::string_view kListen = "0A";
  if (count < 10) return {};
  if (fields[3] != kListen) return {true, std::nullopt};
  uint64_t inode = 0;
  auto [iend, iec] = std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), inode);
  if (iec != std::errc() || iend != fields[9].data() + fields[9].size() ||
      !std::binary_search(inodes.begin(), inodes.end(), inode)) {
    return {};
  }
  std::string_view local = fields[1];
  std::size_t colon = local.rfind(':');
  if (colon == std::string_view::npos) return {};
  std::string_view hex = local.substr(colon + 1);
  uint16_t port = 0;
  auto [pend, pec] = std::from_chars(hex.data(), hex.data() + hex.size(), port, 16);
  if (hex.empty() || pec != std::errc() || pend != hex.data() + hex.size()) return {};
  return {false, port};
}

// Adds the listening ports of one socket table, line by line. The system lists the listening
// sockets before all others, so the reading stops at the first socket in another state: a
// busy machine can hold thousands of closing connections, and every line read is a line the
// system has to write out first.
void table_ports_add(int root_fd, const char* path, const std::vector<uint64_t>& inodes,
                     std::vector<uint16_t>& ports) {
  Fd fd(::openat(root_fd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return;
  std::string pending;
  bool header = true;
  bool listening_done = false;
  auto take = [&](std::string_view line) {
    if (header) {
      header = false;
      return;
    }
    TableLine read = table_line_read(line, inodes);
    if (read.other_state) listening_done = true;
    if (read.port && std::find(ports.begin(), ports.end(), *read.port) == ports.end()) {
      ports.push_back(*read.port);
    }
  };
  // A small piece at a time: the system writes out as many lines as the piece holds.
  char buf[4096];
  while (!listening_done) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; !listening_done && (nl = pending.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      take(std::string_view(pending).substr(start, nl - start));
    }
    pending.erase(0, start);
    // A line is a few hundred bytes; one that never ends is not a socket table.
    if (pending.size() > 4096) return;
  }
  if (!listening_done && !pending.empty()) take(pending);
}

struct RootSetting {
  std::mutex lock;
  std::string root{kProcRoot};
};

RootSetting& root_setting() {
  static RootSetting s;
  return s;
}

}  // namespace

std::string proc_root() {
  RootSetting& s = root_setting();
  std::lock_guard guard(s.lock);
  return s.root;
}

void proc_root_set(std::string root) {
  RootSetting& s = root_setting();
  std::lock_guard guard(s.lock);
  s.root = root.empty() ? std::string(kProcRoot) : std::move(root);
}

std::vector<std::string> own_process_lines() { return own_process_lines(proc_root()); }

std::vector<uint16_t> process_listen_ports(std::string_view pid) {
  return process_listen_ports(pid, proc_root());
}

std::vector<std::string> own_process_lines(std::string_view root) {
  std::vector<std::string> lines;
  Fd root_fd(root_open(root));
  if (root_fd.get() < 0) return lines;
  Dir dir(dir_open_at(root_fd.get(), "."));
  if (dir.get() == nullptr) return lines;
  const uid_t me = ::geteuid();
  std::string path;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view pid(entry->d_name);
    if (!all_digits(pid)) continue;
    path.assign(pid).append("/cmdline");
    Fd fd(::openat(root_fd.get(), path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // Every file of a process's folder belongs to the process's user, so the command line's
    // owner is the process's: checked before a byte of another user's process is read.
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) {
      continue;
    }
    auto cmdline = fd_read(fd.get(), kProcessLineMax);
    if (!cmdline) continue;
    while (!cmdline->empty() && cmdline->back() == '\0') cmdline->pop_back();
    if (cmdline->empty()) continue;  // a kernel thread or a process that has ended
    std::replace(cmdline->begin(), cmdline->end(), '\0', ' ');
    std::string line;
    line.reserve(pid.size() + 1 + cmdline->size());
    line.append(pid).append(1, ' ').append(*cmdline);
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    const std::size_t la = a.find(' ');
    const std::size_t lb = b.find(' ');
    return la != lb ? la < lb : a.compare(0, la, b, 0, lb) < 0;
  });
  return lines;
}

std::vector<uint16_t> process_listen_ports(std::string_view pid, std::string_view root) {
  std::vector<uint16_t> ports;
  if (!all_digits(pid)) return ports;
  Fd root_fd(root_open(root));
  if (root_fd.get() < 0) return ports;
  const std::vector<uint64_t> inodes = socket_inodes(root_fd.get(), pid);
  if (inodes.empty()) return ports;
  table_ports_add(root_fd.get(), "net/tcp", inodes, ports);
  table_ports_add(root_fd.get(), "net/tcp6", inodes, ports);
  return ports;
}

}  // namespace tally::platform
