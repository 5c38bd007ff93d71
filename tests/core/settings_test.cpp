#include "core/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/app_paths.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// The bytes this thread has read from files so far, as the kernel counts them.
std::uint64_t thread_bytes_read() {
  const std::string io = file_read("/proc/thread-self/io").value_or("");
  const auto at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

// A file of `size` bytes that starts with `head` and is a hole after it: large to read, no
// room on the disk.
void sparse_file_put(const fs::path& path, const std::string& head, std::uintmax_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

// Writes into the file as another program does: through its links, in place.
void write_in_place(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Runs the jobs on threads of their own; answers whether all of them ended within the
// limit. Threads still running then are left behind, so a hang fails the test instead of
// stopping it; the jobs hold what they use themselves, since they may outlive the test.
bool all_end_within(std::chrono::seconds limit, std::vector<std::function<void()>> jobs) {
  struct Left {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t count = 0;
  };
  auto left = std::make_shared<Left>();
  left->count = jobs.size();
  for (auto& job : jobs) {
    std::thread([left, job = std::move(job)] {
      job();
      std::lock_guard lock(left->mutex);
      --left->count;
      left->ended.notify_all();
    }).detach();
  }
  std::unique_lock lock(left->mutex);
  return left->ended.wait_for(lock, limit, [&] { return left->count == 0; });
}

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    scoped_ = std::make_unique<ScopedEnv>(e);
  }
  std::optional<std::string> log_text() const {
    return file_read(home_.path() / ".local/state/Tallymere/Logs/poll.log");
  }
  int log_lines(const std::string& line) const {
    const auto log = log_text().value_or("");
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  TempDir dir_, home_;
  std::unique_ptr<ScopedEnv> scoped_;
};

TEST_F(SettingsFile, ReadsValidTextAndBlanksQuietly) {
  struct Case {
    std::string content;
    std::string answer;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"{\"onTop\":false}", "{\"onTop\":false}"},
      {" \n\t\xC2\xA0", "{}"},  // only white space: empty
      {"", "{}"},
      {bom + "{\"a\":1}", bom + "{\"a\":1}"},  // the mark stays in the answer
      {bom + bom + "[1]", bom + bom + "[1]"},
      {"[1,2]", "[1,2]"},  // any JSON value is valid
      {"7", "7"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", c.content), "");
    EXPECT_EQ(Settings::read(dir_.path()).text(), c.answer) << c.content;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json.bad"));
  EXPECT_FALSE(log_text());
  std::filesystem::remove(dir_ / "settings.json");
  EXPECT_EQ(Settings::read(dir_.path()).text(), "{}");
}

TEST_F(SettingsFile, UnparsableFileIsKeptAsideAndLogged) {
  const std::string bom_blank = "\xEF\xBB\xBF  ";
  for (const std::string& bad : {std::string("{\"a\":"), bom_blank, std::string("{\"a\":\xFF}")}) {
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", bad), "");
    EXPECT_EQ(Settings::read(dir_.path()).text(), "{}");
    EXPECT_EQ(file_read(dir_ / "settings.json.bad"), bad);
  }
  auto log = log_text();
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(" settings.json was not readable; kept as settings.json.bad\n"),
            std::string::npos);
  EXPECT_EQ(Settings::read(dir_.path()).value(), json::object());
}

// Every part of the program reads the file afresh, the Auto-Starter every 20 seconds: a
// broken file is kept and logged once, not at every read.
TEST_F(SettingsFile, ABrokenFileIsKeptAndLoggedOncePerFile) {
  const std::string line = " settings.json was not readable; kept as settings.json.bad\n";
  auto lines = [&] {
    const auto log = log_text().value_or("");
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  const auto bad = dir_ / "settings.json.bad";
  struct Step {
    const char* content;
    int lines;  // after reading it three times
    bool copied;
  };
  const Step steps[] = {
      {"{\"a\":", 1, true},    {"{\"a\":", 1, false},  // the same file again
      {"{\"b\":", 2, true},                            // another broken file
      {"{\"a\":", 3, true},                            // the first one, again after another
      {"{\"a\":1}", 3, false},                         // a good file
      {"{\"a\":", 4, true},                            // broken again after it
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.content);
    std::filesystem::remove(bad);
    ASSERT_EQ(file_write_atomic(dir_ / "settings.json", step.content), "");
    for (int read = 0; read < 3; ++read) {
      std::filesystem::remove(bad);
      Settings::read(dir_.path());
      // Only the first read of a new broken file copies it.
      EXPECT_EQ(file_read(bad),
                read == 0 && step.copied ? std::optional<std::string>(step.content) : std::nullopt);
    }
    EXPECT_EQ(lines(), step.lines);
  }
}

// The panel tells the user once where a broken file went while the defaults take over: the
// take answers a copy a read really made, once, and nothing when none was made.
TEST_F(SettingsFile, TheCopySetAsideIsTakenOnceAndOnlyWhenOneWasMade) {
  const auto file = dir_ / "settings.json";
  const auto bad = dir_ / "settings.json.bad";
  settings_set_aside_take();  // whatever an earlier test left
  struct Step {
    const char* what;
    std::function<void()> act;
    bool copied;
  };
  const Step steps[] = {
      {"a good file is read",
       [&] {
         ASSERT_EQ(file_write_atomic(file, R"({"a":1})"), "");
         Settings::read(dir_.path());
       },
       false},
      {"a broken file is read",
       [&] {
         ASSERT_EQ(file_write_atomic(file, R"({"a":)"), "");
         Settings::read(dir_.path());
       },
       true},
      {"the same file is read again", [&] { Settings::read(dir_.path()); }, false},
      {"another broken file, with the copy's place taken by a folder",
       [&] {
         std::filesystem::remove(bad);
         std::filesystem::create_directory(bad);
         ASSERT_EQ(file_write_atomic(file, R"({"b":)"), "");
         Settings::read(dir_.path());
       },
       false},
      {"a good file, then a broken one again",
       [&] {
         std::filesystem::remove(bad);
         ASSERT_EQ(file_write_atomic(file, "{}"), "");
         Settings::read(dir_.path());
         ASSERT_EQ(file_write_atomic(file, R"({"a":)"), "");
         Settings::read(dir_.path());
       },
       true},
      {"a write over a file that is not an object, which the write keeps aside itself",
       [&] {
         std::filesystem::remove(bad);
         ASSERT_EQ(file_write_atomic(file, "[1]"), "");
         ASSERT_EQ(settings_file_replace(dir_.path(), "{}"), "");
         ASSERT_EQ(file_read(bad), "[1]");
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(settings_set_aside_take(), step.copied ? bad : std::filesystem::path());
    EXPECT_EQ(settings_set_aside_take(), std::filesystem::path());  // once
  }
}

TEST_F(SettingsFile, NestingPastTheLimitIsKeptAsideLikeAnyUnparsableFile) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  const std::string text = "{\"onTop\":false,\"x\":" + deep + "}";
  ASSERT_EQ(file_write_atomic(dir_ / "settings.json", text), "");
  const Settings settings = Settings::read(dir_.path());
  EXPECT_EQ(settings.text(), "{}");
  EXPECT_TRUE(settings.on_top());
  EXPECT_FALSE(settings.unreadable());
  EXPECT_EQ(file_read(dir_ / "settings.json.bad"), text);
}

TEST_F(SettingsFile, AFileThatCannotBeReadRunsOnDefaultsAndIsLoggedOnce) {
  const auto path = dir_ / "settings.json";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  for (int read = 0; read < 2; ++read) {
    const Settings settings = Settings::read(dir_.path());
    EXPECT_TRUE(settings.unreadable());
    EXPECT_EQ(settings.read_error(), "not a regular file");
    EXPECT_EQ(settings.text(), "{}");
    EXPECT_EQ(settings.visibility("grok"), Visibility::auto_);
  }
  const std::string line =
      " settings.json could not be read (not a regular file); running on defaults and keeping it\n";
  auto count_lines = [&] {
    auto log = log_text().value_or("");
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count_lines(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json.bad"));
  EXPECT_TRUE(std::filesystem::is_fifo(path));

  // A read that gets through ends the episode; the next one is logged again.
  std::filesystem::remove(path);
  ASSERT_EQ(file_write_atomic(path, R"({"dock":false})"), "");
  EXPECT_FALSE(Settings::read(dir_.path()).unreadable());
  EXPECT_FALSE(Settings::read(dir_.path()).dock());
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_TRUE(Settings::read(dir_.path()).unreadable());
  EXPECT_EQ(count_lines(), 2);
}

// The pass and the Auto-Starter read the settings on threads of their own while the page
// saves, and another program may rewrite the file meanwhile. With settings.json.bad a link to
// settings.json, or the other way round, or a file of its own, no read or save ever waits on
// another for good.
TEST_F(SettingsFile, ReadsAndSavesWhileTheFileChangesNeverWaitOnEachOther) {
  const struct {
    const char* what;
    std::function<void(const fs::path& dir)> arrange;
    std::function<bool(const fs::path& dir)> still_so;
  } layouts[] = {
      {"settings.json.bad a link to settings.json",
       [](const fs::path& dir) { fs::create_symlink("settings.json", dir / "settings.json.bad"); },
       [](const fs::path& dir) {
         return fs::is_symlink(fs::symlink_status(dir / "settings.json.bad"));
       }},
      {"settings.json a link to settings.json.bad",
       [](const fs::path& dir) {
         write_in_place(dir / "settings.json.bad", "{}");
         fs::create_symlink("settings.json.bad", dir / "settings.json");
       },
       [](const fs::path& dir) {
         return fs::is_symlink(fs::symlink_status(dir / "settings.json"));
       }},
      {"each a file of its own", [](const fs::path&) {},
       [](const fs::path& dir) {
         return fs::is_regular_file(fs::symlink_status(dir / "settings.json"));
       }},
  };
  int n = 0;
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    const fs::path dir = dir_ / ("layout" + std::to_string(n++));
    fs::create_directory(dir);
    layout.arrange(dir);
    // Each runs for a few seconds: a hang, when there is one, comes within them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::function<void()>> jobs;
    // The other program: a broken text, new each time, now and then a good one.
    jobs.push_back([dir, until] {
      for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        write_in_place(dir / "settings.json",
                       "{\"n\":" + std::to_string(i) + (i % 8 == 0 ? "}" : ""));
      }
    });
    for (int reader = 0; reader < 4; ++reader) {
      jobs.push_back([dir, until] {
        while (std::chrono::steady_clock::now() < until) Settings::read(dir);
      });
    }
    for (int saver = 0; saver < 3; ++saver) {
      jobs.push_back([dir, until] {
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
          settings_file_replace(dir, "{\"saved\":" + std::to_string(i) + "}");
        }
      });
    }
    // Threads left waiting hold the program's locks: nothing after this can be trusted.
    ASSERT_TRUE(all_end_within(std::chrono::seconds(15), std::move(jobs)))
        << "reads and saves of the settings stopped, waiting on each other";
    EXPECT_TRUE(layout.still_so(dir));
  }
}

// A settings file is a few kilobytes. A file past the cap is not settings: it is not read
// whole (its size is known on opening it), at a read or at a save, and it is kept aside as any
// broken file is, copied piece by piece.
TEST_F(SettingsFile, AFileLargerThanTheCapIsNeverReadWholeAndIsKeptAside) {
  const auto path = dir_ / "settings.json";
  const auto bad = dir_ / "settings.json.bad";
  // At the cap, a file is settings.
  std::string at_cap = "{\"onTop\":false,\"x\":\"";
  at_cap += std::string(kSettingsFileCap - at_cap.size() - 2, 'x') + "\"}";
  ASSERT_EQ(at_cap.size(), kSettingsFileCap);
  ASSERT_EQ(file_write_atomic(path, at_cap), "");
  const std::uint64_t counted = thread_bytes_read();
  EXPECT_FALSE(Settings::read(dir_.path()).on_top());
  // What the counts below rest on: the kernel counts the bytes this thread reads.
  ASSERT_GE(thread_bytes_read() - counted, kSettingsFileCap);

  const std::string head = "{\"onTop\":false}";  // it would parse, but for what follows
  const std::uintmax_t size = 32u << 20;
  for (const std::uintmax_t past : {kSettingsFileCap + 1, size}) {
    SCOPED_TRACE(past);
    sparse_file_put(path, head, past);
    fs::remove(bad);
    for (int read = 0; read < 3; ++read) {
      const std::uint64_t before = thread_bytes_read();
      const Settings settings = Settings::read(dir_.path());
      const std::uint64_t bytes = thread_bytes_read() - before;
      // Not settings, though what it starts with would parse.
      EXPECT_TRUE(settings.text() == "{}") << settings.text().size() << " bytes of text";
      EXPECT_TRUE(settings.on_top());
      EXPECT_FALSE(settings.unreadable());
      // The first read copies it once; later reads see by its size that it is kept.
      EXPECT_LE(bytes, read == 0 ? past + kSettingsFileCap + 1 : kSettingsFileCap + 1)
          << "read " << read;
    }
    const auto kept = file_read(bad);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), past);
    EXPECT_EQ(kept->substr(0, head.size()), head);
    EXPECT_EQ(kept->find_first_not_of('\0', head.size()), std::string::npos) << "not a copy";
  }
  // The copy of a file that is mostly a hole takes no room for it either.
  struct stat st {};
  ASSERT_EQ(::stat(bad.c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  // Once for each of the two files.
  EXPECT_EQ(log_lines(" settings.json was larger than 1 MiB; kept as settings.json.bad\n"), 2);

  // A save over it keeps it first, as over any broken file; one that cannot keep it leaves
  // it as it is.
  fs::remove(bad);
  fs::create_directory(bad);
  EXPECT_EQ(settings_file_replace(dir_.path(), "{\"a\":1}"),
            "settings.json is larger than 1 MiB and could not be kept as settings.json.bad (Is a "
            "directory)");
  EXPECT_EQ(fs::file_size(path), size);
  fs::remove(bad);
  const std::uint64_t before = thread_bytes_read();
  EXPECT_EQ(settings_file_replace(dir_.path(), "{\"a\":1}"), "");
  // Copied, and read back to compare: each of the two files read once more.
  EXPECT_LE(thread_bytes_read() - before, 3 * size + kSettingsFileCap + 1);
  EXPECT_EQ(file_read(path, kSettingsFileCap), "{\"a\":1}");
  EXPECT_EQ(fs::file_size(bad), size);
  // Settings past the cap are not written: every read would keep them aside.
  EXPECT_EQ(settings_file_replace(dir_.path(), std::string(kSettingsFileCap + 1, ' ')),
            "the settings are larger than 1 MiB");
  EXPECT_EQ(file_read(path, kSettingsFileCap), "{\"a\":1}");
}

// Runs the file-size limit of the process at `bytes` while it lives: writes past it fail
// with "File too large", as they do on a full disk with "No space left on device".
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

// A copy that could not be made is logged as such, with the reason, once for the file.
TEST_F(SettingsFile, ACopyThatFailsIsLoggedWithTheReason) {
  const std::string small = "{\"a\":" + std::string(64 << 10, ' ');
  const struct {
    const char* what;
    bool large;
    std::function<void(const fs::path& dir)> arrange;
    std::function<void(const std::function<void()>&)> around;  // how the read runs
    const char* reason;
  } cases[] = {
      {"settings.json.bad a folder", false,
       [](const fs::path& dir) { fs::create_directory(dir / "settings.json.bad"); }, nullptr,
       "Is a directory"},
      {"settings.json.bad a link to settings.json", false,
       [](const fs::path& dir) { fs::create_symlink("settings.json", dir / "settings.json.bad"); },
       nullptr, "it is settings.json itself"},
      {"a large file, settings.json.bad a folder", true,
       [](const fs::path& dir) { fs::create_directory(dir / "settings.json.bad"); }, nullptr,
       "Is a directory"},
      {"writes past the room there is", false, [](const fs::path&) {},
       [](const std::function<void()>& read) {
         FileSizeLimit limit(32 << 10);
         read();
       },
       "File too large"},
      {"a large file, writes past the room there is", true, [](const fs::path&) {},
       [](const std::function<void()>& read) {
         FileSizeLimit limit(32 << 10);
         read();
       },
       "File too large"},
      {"a folder the user may only read", false,
       [&](const fs::path& dir) {
         // Root is not stopped by permissions: its read runs as another user's below.
         if (::geteuid() == 0) {
           fs::permissions(dir.parent_path(), fs::perms::group_exec | fs::perms::others_exec,
                           fs::perm_options::add);
           for (const auto& p : {dir, dir / "settings.json"}) {
             ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
           }
           for (const auto& e : fs::recursive_directory_iterator(home_.path())) {
             ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
           }
           ASSERT_EQ(::chown(home_.path().c_str(), 65534, 65534), 0);
         }
         fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
       },
       [](const std::function<void()>& read) {
         if (::geteuid() != 0) return read();
         // File access checked as that user's, on this thread only.
         std::thread([&] {
           ::setfsuid(65534);
           read();
         }).join();
       },
       "Permission denied"},
  };
  // The log folder is there before any case runs, so a user with no rights to make it can
  // write in it.
  ASSERT_TRUE(dir_create_all(home_.path() / ".local/state/Tallymere/Logs"));
  ASSERT_TRUE(file_append(home_.path() / ".local/state/Tallymere/Logs/poll.log", ""));
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = dir_ / ("case" + std::to_string(n++));
    fs::create_directory(dir);
    if (c.large) {
      sparse_file_put(dir / "settings.json", "{\"a\":1}", kSettingsFileCap + (64 << 10));
    } else {
      ASSERT_EQ(file_write_atomic(dir / "settings.json", small), "");
    }
    c.arrange(dir);
    const std::string was = c.large ? "was larger than 1 MiB" : "was not readable";
    const auto read_twice = [&] {
      for (int read = 0; read < 2; ++read) EXPECT_EQ(Settings::read(dir).text(), "{}");
    };
    if (c.around) {
      c.around(read_twice);
    } else {
      read_twice();
    }
    const std::string line = " settings.json " + was +
                             " and could not be kept as settings.json.bad (" + c.reason + ")\n";
    EXPECT_EQ(log_lines(line), 1) << log_text().value_or("");
    EXPECT_EQ(log_lines("; kept as settings.json.bad\n"), 0) << log_text().value_or("");
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir / "settings.json.bad")));
    fs::permissions(dir, fs::perms::owner_all);
  }
}

// settings.json.bad is the program's own name: a link there is replaced by the copy, and
// the file it leads to is never written. settings.json itself stays a link that is followed.
TEST_F(SettingsFile, TheCopyTakesTheLinksPlaceAndNeverWritesWhereItLeads) {
  const auto notes = home_.path() / "notes.txt";
  ASSERT_EQ(file_write_atomic(notes, "my notes"), "");
  const struct {
    const char* what;
    std::string bytes;
    std::function<void(const fs::path& dir)> act;
  } ways[] = {
      {"a read of a broken file", "{\"a\":", [](const fs::path& dir) { Settings::read(dir); }},
      {"a save over a value that is not an object", "[1]",
       [](const fs::path& dir) { EXPECT_EQ(settings_file_replace(dir, "{\"b\":2}"), ""); }},
      {"a save over a broken file", "{\"c\":",
       [](const fs::path& dir) { EXPECT_EQ(settings_file_replace(dir, "{\"b\":2}"), ""); }},
  };
  const std::pair<const char*, fs::path> links[] = {
      {"to a file of the user's", notes},
      {"into a missing folder", home_.path() / "gone" / "x"},
  };
  int n = 0;
  for (const auto& way : ways) {
    for (const auto& [where, target] : links) {
      SCOPED_TRACE(std::string(way.what) + ", settings.json.bad a link " + where);
      const fs::path dir = dir_ / ("case" + std::to_string(n++));
      fs::create_directory(dir);
      ASSERT_EQ(file_write_atomic(dir / "settings.json", way.bytes), "");
      fs::create_symlink(target, dir / "settings.json.bad");
      way.act(dir);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "settings.json.bad")));
      EXPECT_EQ(file_read(dir / "settings.json.bad"), way.bytes);
      EXPECT_EQ(file_read(notes), "my notes");
      EXPECT_FALSE(fs::exists(home_.path() / "gone"));
    }
  }
  // settings.json a link to a folder of the user's: the copy is made in the data folder.
  const auto mine = home_.path() / "mine";
  fs::create_directory(mine);
  ASSERT_EQ(file_write_atomic(mine / "settings.json", "{\"d\":"), "");
  const fs::path dir = dir_ / "linked";
  fs::create_directory(dir);
  fs::create_symlink(mine / "settings.json", dir / "settings.json");
  EXPECT_EQ(Settings::read(dir).text(), "{}");
  EXPECT_EQ(file_read(dir / "settings.json.bad"), "{\"d\":");
  EXPECT_FALSE(fs::exists(mine / "settings.json.bad"));
  EXPECT_EQ(settings_file_replace(dir, "{\"e\":1}"), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "settings.json")));
  EXPECT_EQ(file_read(mine / "settings.json"), "{\"e\":1}");
}

TEST_F(SettingsFile, FlagsAreFalseOnlyForTheBooleanFalse) {
  struct Case {
    const char* settings;  // nullptr: no file
    bool on_top;
  };
  const Case cases[] = {
      {nullptr, true},
      {R"({"onTop":false,"dock":true})", false},
      {R"({"onTop":"false"})", true},
      {R"({"onTop":0})", true},
      {R"({"onTop":null})", true},
      {"\xEF\xBB\xBF{\"onTop\":false}", false},
      {R"({"onTop":)", true},
      {R"([false])", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "settings.json");
    if (c.settings != nullptr) {
      ASSERT_EQ(file_write_atomic(dir_ / "settings.json", c.settings), "");
    }
    const Settings settings = Settings::read(dir_.path());
    EXPECT_EQ(settings.on_top(), c.on_top) << (c.settings ? c.settings : "(none)");
    // Every flag reads the same way.
    EXPECT_TRUE(settings.dock()) << (c.settings ? c.settings : "(none)");
  }
  // Each flag reads its own key.
  ASSERT_EQ(file_write_atomic(dir_ / "settings.json", R"({"dock":false,"errorReports":false})"),
            "");
  const Settings settings = Settings::read(dir_.path());
  EXPECT_TRUE(settings.on_top());
  EXPECT_FALSE(settings.dock());
  EXPECT_FALSE(settings.error_reports());
  EXPECT_TRUE(Settings().dock());
}

TEST(ScrubValues, AreTheTopicWhenItIsAText) {
  test::TempDir dir;
  const std::vector<std::pair<std::string, std::vector<std::string>>> settings = {
      {R"({"ntfyTopic":"abc"})", {"abc"}},
      {R"({"ntfyTopic":""})", {""}},
      {R"({"ntfyTopic":5})", {}},
      {R"(["ntfyTopic"])", {}},
      {"not json", {}},
  };
  for (const auto& [text, expected] : settings) {
    ASSERT_TRUE(file_write_atomic(dir / "settings.json", text).empty());
    EXPECT_EQ(scrub_values_read(dir.path()), expected) << text;
  }
  file_remove(dir / "settings.json");
  EXPECT_TRUE(scrub_values_read(dir.path()).empty());
}

TEST(ProviderVisibilityGet, ProvidersMapThenLegacyGrokFlag) {
  struct Case {
    const char* settings;
    const char* name;
    Visibility expected;
  };
  const Case cases[] = {
      {R"({"providers":{"grok":"hide"}})", "grok", Visibility::hide},
      {R"({"providers":{"kiro":"show"}})", "kiro", Visibility::show},
      {R"({"providers":{"grok":"HIDE"}})", "grok", Visibility::auto_},
      {R"({"providers":{"grok":"HIDE"},"grok":false})", "grok", Visibility::hide},
      {R"({"grok":false})", "grok", Visibility::hide},
      {R"({"grok":true})", "grok", Visibility::auto_},
      {R"({"grok":"false"})", "grok", Visibility::auto_},
      {R"({"providers":{"grok":"show"},"grok":false})", "grok", Visibility::show},
      {R"({"kiro":false})", "kiro", Visibility::auto_},
      {R"({"providers":[]})", "grok", Visibility::auto_},
      {R"([1,2])", "grok", Visibility::auto_},
      {R"(3)", "claude", Visibility::auto_},
      {R"(null)", "claude", Visibility::auto_},
  };
  for (const auto& c : cases) {
    const std::string_view legacy = std::string_view(c.name) == "grok" ? "grok" : "";
    EXPECT_EQ(provider_visibility_get(json::parse(c.settings), c.name, legacy), c.expected)
        << c.settings << " " << c.name;
  }
}

TEST(AppPaths, FollowTheXdgFolders) {
  auto e = std::make_shared<MapEnv>();
  ScopedEnv scoped(e);
  e->set("HOME", "/home/u");
  EXPECT_EQ(data_dir_get(), "/home/u/.local/share/com.kestrelwick.ombrisca");
  EXPECT_EQ(log_dir_get(), "/home/u/.local/state/Tallymere/Logs");
  e->set("XDG_DATA_HOME", "/d");
  e->set("XDG_STATE_HOME", "relative/ignored");
  EXPECT_EQ(data_dir_get(), "/d/com.kestrelwick.ombrisca");
  EXPECT_EQ(log_dir_get(), "/home/u/.local/state/Tallymere/Logs");
  e->set("HOME", "");
  e->set("USERPROFILE", "/p");
  EXPECT_EQ(log_dir_get(), "/p/.local/state/Tallymere/Logs");
  e->unset("USERPROFILE");
  EXPECT_EQ(log_dir_get(), "");
}

}  // namespace
}  // namespace tally
