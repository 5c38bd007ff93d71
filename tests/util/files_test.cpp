#include "util/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "support/eventually.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using test::TempDir;

TEST(FileWriteAtomic, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto path = dir / "state.json";
  EXPECT_EQ(file_write_atomic(path, "first version, rather long"), "");
  EXPECT_EQ(file_write_atomic(path, "second"), "");
  EXPECT_EQ(file_read(path), "second");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(FileWriteAtomic, FailureKeepsTheOldContent) {
  TempDir dir;
  auto path = dir / "state.json";
  ASSERT_EQ(file_write_atomic(path, "old"), "");
  // A folder where the temporary file should go makes the write fail before the rename.
  fs::create_directory(dir / ("state.json." + std::to_string(::getpid()) + ".tmp"));
  EXPECT_NE(file_write_atomic(path, "new"), "");
  EXPECT_EQ(file_read(path), "old");
  // A target inside a missing folder fails with the system's text.
  EXPECT_NE(file_write_atomic(dir / "missing" / "x.json", "x"), "");
}

TEST(FileWriteAtomic, ReadersNeverSeeATornFile) {
  TempDir dir;
  auto path = dir / "big.json";
  const std::string a(200000, 'a'), b(300000, 'b');
  ASSERT_EQ(file_write_atomic(path, a), "");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      auto text = file_read(path);
      if (!text || (*text != a && *text != b)) ++torn;
    }
  });
  for (int i = 0; i < 40; ++i) ASSERT_EQ(file_write_atomic(path, i % 2 ? a : b), "");
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST(FileAppend, ConcurrentLinesNeverInterleave) {
  TempDir dir;
  auto path = dir / "log.txt";
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string line =
            "writer" + std::to_string(t) + " " + std::string(300, char('a' + t)) + "\n";
        ASSERT_EQ(file_append(path, line), "");
      }
    });
  }
  for (auto& w : writers) w.join();
  std::istringstream in(*file_read(path));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    ASSERT_EQ(line.size(), 8u + 300u);
    char c = line.back();
    EXPECT_EQ(line, "writer" + std::to_string(c - 'a') + " " + std::string(300, c));
  }
  EXPECT_EQ(lines, 1600);
}

TEST(Files, ReadMissingAndCreateFolders) {
  TempDir dir;
  EXPECT_FALSE(file_read(dir / "nope"));
  EXPECT_TRUE(dir_create_all(dir / "a" / "b" / "c"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(file_remove(dir / "nope"));
}

// Runs fn on a thread of its own and answers its result when it finishes within the limit.
// The thread is left behind when it does not, so a call that blocks fails the test instead
// of hanging it.
template <typename T>
std::optional<T> within(std::chrono::seconds limit, std::function<T()> fn) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  std::thread([promise, fn = std::move(fn)] { promise->set_value(fn()); }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

TEST(FileRead, OnlyRegularFilesAreReadAndNothingBlocks) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(file_write_atomic(dir / "ten", "0123456789"), "");
  fs::create_symlink(dir / "ten", dir / "link");
  std::string large(5u << 20, 'x');
  for (std::size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(file_write_atomic(dir / "large", large), "");
  // The kernel states no size for this file: what it holds is only found by reading.
  const fs::path sized_zero = "/proc/sys/kernel/ostype";
  struct Case {
    fs::path path;
    std::size_t cap;
    std::optional<std::string> bytes;
    bool missing;
    std::string error;
  } cases[] = {
      {dir / "fifo", kNoSizeCap, std::nullopt, false, "not a regular file"},
      {dir / "folder", kNoSizeCap, std::nullopt, false, "not a regular file"},
      {dir / "nothing", kNoSizeCap, std::nullopt, true, ""},
      {dir / "ten", 10, "0123456789", false, ""},
      {dir / "ten", 9, std::nullopt, false, "larger than 9 bytes"},
      {dir / "link", kNoSizeCap, "0123456789", false, ""},
      {dir / "large", kNoSizeCap, large, false, ""},
      {sized_zero, kNoSizeCap, "Linux\n", false, ""},
      {sized_zero, 6, "Linux\n", false, ""},
      {sized_zero, 3, std::nullopt, false, "larger than 3 bytes"},
  };
  for (const auto& c : cases) {
    auto result = within<FileReadResult>(std::chrono::seconds(10), [path = c.path, cap = c.cap] {
      return file_read_result(path, cap);
    });
    ASSERT_TRUE(result) << c.path << " blocked the reader";
    EXPECT_EQ(result->bytes, c.bytes) << c.path;
    EXPECT_EQ(result->missing, c.missing) << c.path;
    EXPECT_EQ(result->error, c.error) << c.path;
  }
}

TEST(FileAppend, OnlyRegularFilesAreWrittenAndNothingBlocks) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "read fifo").c_str(), 0600), 0);
  // A FIFO that a reader holds open takes a writer at once: only the check of its kind
  // keeps the line out of it.
  const int reader = ::open((dir / "read fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "real.log", dir / "link.log");
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir / "fifo", "No such device or address"},
      {dir / "read fifo", "not a regular file"},
      {dir / "folder", "Is a directory"},
      {dir / "new.log", ""},
      {dir / "link.log", ""},
  };
  for (const auto& c : cases) {
    auto error = within<std::string>(std::chrono::seconds(10),
                                     [path = c.path] { return file_append(path, "line\n"); });
    ASSERT_TRUE(error) << c.path << " blocked the writer";
    EXPECT_EQ(*error, c.error) << c.path;
  }
  char buffer[16];
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "a line went into the FIFO";
  ::close(reader);
  EXPECT_EQ(file_read(dir / "new.log"), "line\n");
  EXPECT_EQ(file_read(dir / "real.log"), "line\n");
}

// The process's file size limit lowered for the guard's life (the soft one alone, so it goes
// back), with SIGXFSZ ignored: a write past it is cut short, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = before_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit before_ {};
  sighandler_t handler_ = SIG_DFL;
};

// The two appenders, each answering its error text ("failed" for the rotated one, which
// answers only whether it wrote), and what each answers for a write cut short.
struct Appender {
  const char* name;
  std::function<std::string(const fs::path&, std::string_view)> append;
  const char* cut_error;
};
const Appender kAppenders[] = {
    {"file_append", [](const fs::path& p, std::string_view d) { return file_append(p, d); },
     "the file was written only in part"},
    {"file_append_rotated",
     [](const fs::path& p, std::string_view d) {
       return std::string(file_append_rotated(p, d, 1u << 20) ? "" : "failed");
     },
     "failed"},
};

// Three points' lines, as the history appends them: the first, one to be cut short, the next.
struct PointLines {
  std::string first = R"({"at":1748779200000,"id":"c:5h","left":42})"
                      "\n";
  std::string cut = R"({"at":1748779260000,"id":"c:5h","left":43})"
                    "\n";
  std::string next = R"({"at":1748779320000,"id":"c:5h","left":44})"
                     "\n";
};

// Both appenders: a write cut short leaves the file where it ended, so the next line is whole.
TEST(FileAppend, AWriteCutShortLeavesTheFileAsItWasAndTheNextLineReadsWhole) {
  const auto [first, cut, next] = PointLines{};
  for (const Appender& c : kAppenders) {
    TempDir dir;
    const auto path = dir / "history.jsonl";
    ASSERT_EQ(c.append(path, first), "") << c.name;
    std::string error;
    {
      const FileSizeLimit limit(first.size() + 20);
      error = c.append(path, cut);
    }
    EXPECT_EQ(error, c.cut_error) << c.name;
    EXPECT_EQ(file_read(path), first) << c.name;
    ASSERT_EQ(c.append(path, next), "") << c.name;
    EXPECT_EQ(file_read(path), first + next) << c.name;
  }
}

// What the test's cut does in place of ftruncate: `during` runs first, while the append that
// is cutting its part off holds the file's turn; then the cut is made, or refused with
// `refusal` when it is set.
struct CutSeam {
  static inline std::function<void()> during;
  static inline int refusal = 0;
  static int cut(int fd, std::int64_t length) {
    // Once: the appends it starts find the seam empty.
    if (auto run = std::exchange(during, nullptr)) run();
    if (refusal != 0) {
      errno = refusal;
      return -1;
    }
    return ::ftruncate(fd, static_cast<off_t>(length));
  }
  CutSeam() { truncate_call_set(cut); }
  ~CutSeam() {
    truncate_call_set(nullptr);
    during = nullptr;
    refusal = 0;
  }
  CutSeam(const CutSeam&) = delete;
  CutSeam& operator=(const CutSeam&) = delete;
};

// Another thread's whole line, appended while a write cut short is being cut back, is neither
// cut with the part nor joined to it: it lands after the cut, and the file reads as whole lines.
TEST(FileAppend, ALineAppendedWhileAPartIsCutOffStaysWhole) {
  const std::string first = "2025-06-01T12:00:00Z poll claude=ok\n";
  const std::string cut = "2025-06-01T12:01:00Z poll claude=ok codex=ok antigravity=ok\n";
  const std::string other = "2025-06-01T12:01:00Z account added claude-2\n";
  const std::string next = "2025-06-01T12:02:00Z poll claude=ok\n";
  for (const Appender& a : kAppenders) {
    TempDir dir;
    const auto path = dir / "poll.log";
    ASSERT_EQ(a.append(path, first), "") << a.name;
    std::optional<FileSizeLimit> limit;
    limit.emplace(first.size() + 20);
    std::thread writer;
    std::atomic<bool> written{false};
    std::string other_error = "not run";
    CutSeam seam;
    CutSeam::during = [&] {
      limit.reset();  // the other line fits
      const std::uint64_t waits = append_turn_waits();
      writer = std::thread([&] {
        other_error = a.append(path, other);
        written = true;
      });
      // It lands now, or waits for this append's turn to end.
      EXPECT_TRUE(test::eventually([&] { return written || append_turn_waits() > waits; }));
    };
    const std::string error = a.append(path, cut);
    ASSERT_TRUE(writer.joinable()) << a.name << ": the write was not cut short";
    writer.join();
    EXPECT_NE(error, "") << a.name;
    EXPECT_EQ(other_error, "") << a.name;
    EXPECT_EQ(file_read(path), first + other) << a.name;
    ASSERT_EQ(a.append(path, next), "") << a.name;
    EXPECT_EQ(file_read(path), first + other + next) << a.name;
  }
}

// A part that cannot be cut off (a file that takes appends only) is told, and stays a line of
// its own: the next line does not join it, and the line after that needs no mending.
TEST(FileAppend, APartThatCannotBeCutOffIsToldAndTheNextLineStandsAlone) {
  const auto [first, cut, next] = PointLines{};
  const std::size_t part = 20;
  for (const Appender& a : kAppenders) {
    TempDir dir;
    const auto path = dir / "history.jsonl";
    ASSERT_EQ(a.append(path, first), "") << a.name;
    std::string error;
    {
      CutSeam seam;
      CutSeam::refusal = EPERM;
      const FileSizeLimit limit(first.size() + part);
      error = a.append(path, cut);
    }
    if (std::string(a.name) == "file_append") {
      EXPECT_EQ(
          error,
          std::string("the file was written only in part, and the part could not be cut off (") +
              std::strerror(EPERM) + ")");
    } else {
      EXPECT_EQ(error, "failed");
    }
    const std::string kept = first + cut.substr(0, part);
    EXPECT_EQ(file_read(path), kept) << a.name;
    ASSERT_EQ(a.append(path, next), "") << a.name;
    EXPECT_EQ(file_read(path), kept + "\n" + next) << a.name;
    ASSERT_EQ(a.append(path, next), "") << a.name;
    EXPECT_EQ(file_read(path), kept + "\n" + next + next) << a.name;
  }
}

// The mirror: once bytes of another process follow a part that could not be cut off, the file
// no longer ends with the part, so the next append adds no line end of its own before its line.
TEST(FileAppend, APartOthersWroteAfterGetsNoLineEndOfTheNextAppend) {
  const auto [first, cut, next] = PointLines{};
  const std::size_t part = 20;
  const std::string others = "\nanother writer's line\n";
  for (const Appender& a : kAppenders) {
    TempDir dir;
    const auto path = dir / "history.jsonl";
    ASSERT_EQ(a.append(path, first), "") << a.name;
    {
      CutSeam seam;
      CutSeam::refusal = EPERM;
      const FileSizeLimit limit(first.size() + part);
      EXPECT_NE(a.append(path, cut), "") << a.name;
    }
    // Another process's append: its own descriptor, outside this process's turns.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, others.data(), others.size()), static_cast<ssize_t>(others.size()));
    ::close(fd);
    const std::string kept = first + cut.substr(0, part) + others;
    ASSERT_EQ(a.append(path, next), "") << a.name;
    EXPECT_EQ(file_read(path), kept + next) << a.name;
    ASSERT_EQ(a.append(path, next), "") << a.name;
    EXPECT_EQ(file_read(path), kept + next + next) << a.name;
  }
}

TEST(FileWriteAtomic, ALinkStaysALinkAndItsTargetIsReplaced) {
  TempDir dir;
  fs::create_directory(dir / "real");
  ASSERT_EQ(file_write_atomic(dir / "real" / "a.json", "old"), "");
  // A relative link to an existing file, and an absolute one to a file not there yet.
  fs::create_symlink(fs::path("real") / "a.json", dir / "a.json");
  fs::create_symlink(dir / "real" / "b.json", dir / "b.json");
  for (const char* name : {"a.json", "b.json"}) {
    ASSERT_EQ(file_write_atomic(dir / name, std::string("new ") + name), "") << name;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(file_read(dir / "real" / name), std::string("new ") + name);
  }
  // No temporary file is left beside the links or the targets.
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    names.insert(e.path().lexically_relative(dir.path()).string());
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"a.json", "b.json", "real", "real/a.json", "real/b.json"}));
}

// A write whose turn replaces links puts the new file in the link's place: the file the link
// led to stays as it was, and nothing is made in a missing folder it led into. Its turn is
// the link's own; a writer that follows the link shares its target's.
TEST(FileWriteAtomic, AWriteThatReplacesLinksTakesTheLinksPlace) {
  TempDir dir;
  ASSERT_EQ(file_write_atomic(dir / "notes.txt", "notes"), "");
  fs::create_symlink(dir / "notes.txt", dir / "a.bad");
  fs::create_symlink(fs::path("gone") / "x", dir / "b.bad");
  for (const char* name : {"a.bad", "b.bad"}) {
    FileWriteTurn turn(dir / name, FileLinks::replaced);
    EXPECT_TRUE(turn.same_turn(dir / name, FileLinks::replaced)) << name;
    EXPECT_FALSE(turn.same_turn(dir / name)) << name;
    ASSERT_EQ(file_write_atomic(turn, std::string("copy ") + name), "") << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(file_read(dir / name), std::string("copy ") + name);
  }
  EXPECT_EQ(file_read(dir / "notes.txt"), "notes");
  EXPECT_FALSE(fs::exists(dir / "gone"));
  fs::create_symlink("notes.txt", dir / "c.json");
  FileWriteTurn followed(dir / "c.json");
  EXPECT_TRUE(followed.same_turn(dir / "notes.txt", FileLinks::replaced));
  EXPECT_FALSE(followed.same_turn(dir / "c.json", FileLinks::replaced));
}

// A copy takes the other name whatever is there, a link included (the file it leads to stays as
// it was), while the file stays at its own; links at the first name are followed to the file.
// The copy is the file itself, a hard link, or where the file system takes none, a file of its
// own with the same bytes and size, a sparse file's holes too. Nothing is left beside them.
TEST(FileKeepCopy, PutsTheWholeFileAtTheNameAndLeavesItAtItsOwn) {
  TempDir dir;
  ASSERT_EQ(file_write_atomic(dir / "notes.txt", "notes"), "");
  const auto inode = [](const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const std::pair<const char*, std::function<void(const fs::path&)>> places[] = {
      {"nothing", [](const fs::path&) {}},
      {"a file", [](const fs::path& to) { ASSERT_EQ(file_write_atomic(to, "old"), ""); }},
      {"a link to a file", [&](const fs::path& to) { fs::create_symlink(dir / "notes.txt", to); }},
      {"a link to the file kept", [](const fs::path& to) { fs::create_symlink("a.json", to); }},
  };
  struct NoLinks {
    NoLinks() {
      link_call_set([](const char*, const char*) {
        errno = EXDEV;
        return -1;
      });
    }
    ~NoLinks() { link_call_set(nullptr); }
  };
  for (const bool linked : {true, false}) {
    std::optional<NoLinks> no_links;
    if (!linked) no_links.emplace();
    for (const auto& [what, arrange] : places) {
      SCOPED_TRACE(std::string(what) + (linked ? ", linked" : ", written"));
      fs::remove(dir / "b.bad");
      ASSERT_EQ(file_write_atomic(dir / "a.json", "kept"), "");
      const auto file = inode(dir / "a.json");
      arrange(dir / "b.bad");
      {
        FileWriteTurn from(dir / "a.json");
        FileWriteTurn to(dir / "b.bad", FileLinks::replaced);
        ASSERT_EQ(file_keep_copy(from, to), "");
      }
      EXPECT_EQ(inode(dir / "a.json"), file);
      EXPECT_EQ(file_read(dir / "a.json"), "kept");
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "b.bad")));
      EXPECT_EQ(file_read(dir / "b.bad"), "kept");
      EXPECT_EQ(inode(dir / "b.bad") == file, linked);
      EXPECT_EQ(file_read(dir / "notes.txt"), "notes");
    }
    // A sparse file: its bytes, holes read as zeros, and its size, a hole at the end too.
    std::string sparse = "head" + std::string(3 << 20, '\0') + "tail" + std::string(1 << 20, '\0');
    {
      const int fd = ::open((dir / "s.json").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
      ASSERT_EQ(::pwrite(fd, "tail", 4, 4 + (3 << 20)), 4);
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(sparse.size())), 0);
      ::close(fd);
    }
    {
      FileWriteTurn from(dir / "s.json");
      FileWriteTurn to(dir / "s.bad", FileLinks::replaced);
      ASSERT_EQ(file_keep_copy(from, to), "");
    }
    EXPECT_TRUE(file_read(dir / "s.bad") == sparse) << (linked ? "linked" : "written");
    fs::remove(dir / "s.bad");
    // Through a link at the first name: the copy is of the file it leads to; the link stays.
    ASSERT_EQ(file_write_atomic(dir / "target.json", "kept"), "");
    fs::create_symlink("target.json", dir / "c.json");
    {
      FileWriteTurn from(dir / "c.json");
      FileWriteTurn to(dir / "c.bad", FileLinks::replaced);
      ASSERT_EQ(file_keep_copy(from, to), "");
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "c.json")));
    EXPECT_EQ(file_read(dir / "c.json"), "kept");
    EXPECT_EQ(file_read(dir / "c.bad"), "kept");
    // A folder in the way stays, and so does the file.
    fs::create_directory(dir / "d.bad");
    {
      FileWriteTurn from(dir / "c.bad");
      FileWriteTurn to(dir / "d.bad", FileLinks::replaced);
      EXPECT_EQ(file_keep_copy(from, to), "Is a directory");
    }
    EXPECT_EQ(file_read(dir / "c.bad"), "kept");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"a.json", "b.bad", "c.bad", "c.json", "d.bad",
                                            "notes.txt", "s.json", "target.json"}));
    for (const char* name : {"c.json", "c.bad", "target.json", "s.json"}) fs::remove(dir / name);
    fs::remove(dir / "d.bad");
  }
}

// One file under two names is told apart from a second name that is a link to it.
TEST(FileIsNamed, IsTheFileAtTheNameItselfNotALinkThere) {
  TempDir dir;
  ASSERT_EQ(file_write_atomic(dir / "a.json", "a"), "");
  ASSERT_EQ(file_write_atomic(dir / "other", "a"), "");
  fs::create_symlink("a.json", dir / "to-a");
  fs::create_hard_link(dir / "a.json", dir / "hard");
  const struct {
    const char* path;
    const char* name;
    bool named;
  } cases[] = {
      {"a.json", "a.json", true},   {"to-a", "a.json", true},   {"a.json", "hard", true},
      {"a.json", "to-a", false},    {"a.json", "other", false}, {"a.json", "missing", false},
      {"missing", "a.json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_is_named(dir / c.path, dir / c.name), c.named) << c.path << " " << c.name;
  }
}

TEST(FileWriteAtomic, WritersOfOneFileTakeTurnsOtherFilesGoOn) {
  TempDir dir;
  const auto held = dir / "history.jsonl";
  const auto other = dir / "cache.json";
  std::optional<std::future<std::string>> held_write;
  {
    FileWriteTurn turn(held);
    held_write = std::async(std::launch::async, [&] { return file_write_atomic(held, "later"); });
    auto other_write = within<std::string>(std::chrono::seconds(10),
                                           [other] { return file_write_atomic(other, "now"); });
    ASSERT_TRUE(other_write) << "a write of another file waited for the held one";
    EXPECT_EQ(*other_write, "");
    EXPECT_EQ(file_read(other), "now");
    // The write of the held file has not happened while its turn is held.
    EXPECT_NE(held_write->wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(file_read(held));
  }
  ASSERT_EQ(held_write->wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(held_write->get(), "");
  EXPECT_EQ(file_read(held), "later");
}

TEST(TempFilesStaleRemove, RemovesOnlyOwnTemporaryFilesOfEndedProcesses) {
  TempDir dir;
  // The id of a process that has ended.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string own = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {"settings.json", false},  // first: its own write uses this process's temporary name
      {"settings.json." + dead + ".tmp", true},
      {"history.jsonl." + dead + ".tmp", true},
      {"settings.json." + own + ".tmp", false},     // this process, maybe mid-write
      {"settings.json." + parent + ".tmp", false},  // a running process
      {"settings.json.tmp", false},
      {dead + ".tmp", false},
      {"notes.0" + dead + ".tmp", false},
      {"notes." + dead + "x.tmp", false},
      {"notes." + dead + ".tmp.old", false},
  };
  for (const auto& c : cases) ASSERT_EQ(file_write_atomic(dir / c.name, "x"), "");
  // A folder and a link with the pattern's name are not temporary files of a write.
  fs::create_directory(dir / ("folder." + dead + ".tmp"));
  fs::create_symlink(dir / "settings.json", dir / ("link." + dead + ".tmp"));

  EXPECT_EQ(temp_files_stale_remove(dir.path()), 2);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ("folder." + dead + ".tmp")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / ("link." + dead + ".tmp"))));
  EXPECT_EQ(temp_files_stale_remove(dir / "missing"), 0);

  // In a folder of other programs' files, only the named file's temporary files go.
  for (const char* name : {"entry.desktop.", "other.desktop.", "xentry.desktop."}) {
    ASSERT_EQ(file_write_atomic(dir / (name + dead + ".tmp"), "x"), "");
  }
  EXPECT_EQ(temp_files_stale_remove(dir.path(), "entry.desktop"), 1);
  EXPECT_FALSE(fs::exists(dir / ("entry.desktop." + dead + ".tmp")));
  EXPECT_TRUE(fs::exists(dir / ("other.desktop." + dead + ".tmp")));
  EXPECT_TRUE(fs::exists(dir / ("xentry.desktop." + dead + ".tmp")));
}

}  // namespace
}  // namespace tally
