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
#include "core/file_aside.h"
#include "support/crash_run.h"
#include "support/file_probes.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

using test::sparse_file_put;
using test::TempDir;
using test::thread_bytes_read;
namespace fs = std::filesystem;

// The file's inode, its links followed.
std::uintmax_t file_inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_ino) : 0;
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
      {bom + bom + "{\"b\":2}", bom + bom + "{\"b\":2}"},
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

// Whatever makes a file not settings, a read and a save treat it alike: the read runs on the
// defaults, the save writes the new settings, and both keep the file as settings.json.bad
// first, log it and tell the panel where it went.
TEST_F(SettingsFile, AFileThatIsNotSettingsIsKeptAsideAndToldAlikeByAReadAndASave) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string bytes;
    const char* was;
  } files[] = {
      {"{\"a\":", "was not readable"},
      {bom + "  ", "was not readable"},
      {"{\"a\":\xFF}", "was not UTF-8"},
      // It would parse with U+FFFD in place of its byte, and then be saved so.
      {"{\"onTop\":false,\"ntfyTopic\":\"caf\xE9\"}", "was not UTF-8"},
      {"[{\"onTop\":false}]", "was not a JSON object"},
      {bom + bom + "[1]", "was not a JSON object"},
      {"null", "was not a JSON object"},
      {"42", "was not a JSON object"},
      {"\"onTop\"", "was not a JSON object"},
  };
  aside_notices_take();  // whatever an earlier test left
  int n = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.bytes);
    const std::string line =
        std::string(" settings.json ") + f.was + "; kept as settings.json.bad\n";
    const int lines = log_lines(line);

    const fs::path read_dir = dir_ / ("read" + std::to_string(n));
    fs::create_directory(read_dir);
    ASSERT_EQ(file_write_atomic(read_dir / "settings.json", f.bytes), "");
    const Settings settings = Settings::read(read_dir);
    EXPECT_EQ(settings.text(), "{}");
    EXPECT_EQ(settings.value(), json::object());
    EXPECT_TRUE(settings.on_top());
    EXPECT_FALSE(settings.unreadable());
    EXPECT_EQ(file_read(read_dir / "settings.json.bad"), f.bytes);
    EXPECT_EQ(file_read(read_dir / "settings.json"), f.bytes);  // a read leaves the file
    EXPECT_EQ(aside_notices_take(),
              (std::vector<AsideNotice>{{read_dir / "settings.json", /*by_save=*/false}}));

    const fs::path save_dir = dir_ / ("save" + std::to_string(n++));
    fs::create_directory(save_dir);
    ASSERT_EQ(file_write_atomic(save_dir / "settings.json", f.bytes), "");
    EXPECT_EQ(settings_file_replace(save_dir, R"({"dock":false})"), "");
    EXPECT_EQ(file_read(save_dir / "settings.json.bad"), f.bytes);
    EXPECT_EQ(file_read(save_dir / "settings.json"), R"({"dock":false})");
    EXPECT_EQ(aside_notices_take(),
              (std::vector<AsideNotice>{{save_dir / "settings.json", /*by_save=*/true}}));

    EXPECT_EQ(log_lines(line), lines + 2);
  }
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

// The panel tells the user once where a broken file went, and whether the defaults took over
// (a read kept it) or the change was saved (a save did): the take answers a copy a read or a
// save really made, once, and nothing when none was made.
TEST_F(SettingsFile, TheCopySetAsideIsTakenOnceAndOnlyWhenOneWasMade) {
  const auto file = dir_ / "settings.json";
  const auto bad = dir_ / "settings.json.bad";
  aside_notices_take();  // whatever an earlier test left
  const std::vector<AsideNotice> none, by_read = {{file, false}}, by_save = {{file, true}};
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<AsideNotice> told;
  };
  const Step steps[] = {
      {"a good file is read",
       [&] {
         ASSERT_EQ(file_write_atomic(file, R"({"a":1})"), "");
         Settings::read(dir_.path());
       },
       none},
      {"a good file is saved over",
       [&] { ASSERT_EQ(settings_file_replace(dir_.path(), "{}"), ""); }, none},
      {"a broken file is read",
       [&] {
         ASSERT_EQ(file_write_atomic(file, R"({"a":)"), "");
         Settings::read(dir_.path());
       },
       by_read},
      {"the same file is read again", [&] { Settings::read(dir_.path()); }, none},
      {"the same file is saved over, its copy told already",
       [&] { ASSERT_EQ(settings_file_replace(dir_.path(), "{}"), ""); }, none},
      {"another broken file, with the copy's place taken by a folder",
       [&] {
         std::filesystem::remove(bad);
         std::filesystem::create_directory(bad);
         ASSERT_EQ(file_write_atomic(file, R"({"b":)"), "");
         Settings::read(dir_.path());
         ASSERT_NE(settings_file_replace(dir_.path(), "{}"), "");
       },
       none},
      {"a good file, then a broken one again",
       [&] {
         std::filesystem::remove(bad);
         ASSERT_EQ(file_write_atomic(file, "{}"), "");
         Settings::read(dir_.path());
         ASSERT_EQ(file_write_atomic(file, R"({"a":)"), "");
         Settings::read(dir_.path());
       },
       by_read},
      {"a save over a value that is not an object",
       [&] {
         ASSERT_EQ(file_write_atomic(file, "[1]"), "");
         ASSERT_EQ(settings_file_replace(dir_.path(), "{}"), "");
         ASSERT_EQ(file_read(bad), "[1]");
       },
       by_save},
      // The panel, which started on the defaults, saves what it keeps for itself.
      {"a read keeps a file, and a save replaces it before the panel asks",
       [&] {
         ASSERT_EQ(file_write_atomic(file, "[2]"), "");
         Settings::read(dir_.path());
         ASSERT_EQ(settings_file_replace(dir_.path(), "{}"), "");
         ASSERT_EQ(file_read(bad), "[2]");
       },
       by_read},
      {"a save over a file whose copy went after a read kept it",
       [&] {
         ASSERT_EQ(file_write_atomic(file, "[3]"), "");
         Settings::read(dir_.path());
         ASSERT_EQ(aside_notices_take(), by_read);
         std::filesystem::remove(bad);
         ASSERT_EQ(settings_file_replace(dir_.path(), "{}"), "");
         ASSERT_EQ(file_read(bad), "[3]");
       },
       by_save},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(aside_notices_take(), step.told);
    EXPECT_EQ(aside_notices_take(), none);  // once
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

// The number in a broken text {"n":N that the other program below wrote, or -1 for anything
// else (no file, a link, another text).
int broken_number(const fs::path& path) {
  if (!fs::is_regular_file(fs::symlink_status(path))) return -1;
  const std::string text = file_read(path).value_or("");
  if (!text.starts_with("{\"n\":") || text.size() == 5) return -1;
  if (text.find_first_not_of("0123456789", 5) != std::string::npos) return -1;
  return std::stoi(text.substr(5));
}

// The pass and the Auto-Starter read the settings on threads of their own while the page
// saves, and another program may rewrite the file meanwhile. With settings.json.bad a link to
// settings.json, or the other way round, or a file of its own, no read or save ever waits on
// another for good. Where settings.json.bad is the copy, no broken file is lost to the
// program's own reads and saves: the copy never goes back to an older file, and once a save is
// done it holds the newest one the other program had written when the save began, or a newer
// one. (The other program writes between saves here: what it writes after a save has read
// the file and before the save's new file takes its place is past what the program can order.)
TEST_F(SettingsFile, ReadsAndSavesWhileTheFileChangesNeverWaitOnEachOther) {
  // The other program writes a new file in place of the old one, or, where settings.json
  // leads to settings.json.bad, into the file (the link stays).
  const auto put_new = [](const fs::path& dir, const std::string& text) {
    write_in_place(dir / "other.tmp", text);
    std::error_code ec;
    fs::rename(dir / "other.tmp", dir / "settings.json", ec);
  };
  const auto put_in_place = [](const fs::path& dir, const std::string& text) {
    write_in_place(dir / "settings.json", text);
  };
  const struct {
    const char* what;
    std::function<void(const fs::path& dir)> arrange;
    std::function<void(const fs::path& dir, const std::string& text)> put;
    bool copy;  // settings.json.bad is a copy, not settings.json's own file
    std::function<bool(const fs::path& dir)> after;
  } layouts[] = {
      {"settings.json.bad a link to settings.json",
       [](const fs::path& dir) { fs::create_symlink("settings.json", dir / "settings.json.bad"); },
       put_new, true,
       // The first copy took the link's place.
       [](const fs::path& dir) {
         return fs::is_regular_file(fs::symlink_status(dir / "settings.json.bad"));
       }},
      {"settings.json a link to settings.json.bad",
       [](const fs::path& dir) {
         write_in_place(dir / "settings.json.bad", "{}");
         fs::create_symlink("settings.json.bad", dir / "settings.json");
       },
       put_in_place, false,
       [](const fs::path& dir) {
         return fs::is_symlink(fs::symlink_status(dir / "settings.json"));
       }},
      {"each a file of its own", [](const fs::path&) {}, put_new, true,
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
    // What the jobs share; they hold it themselves, since they may outlive the test.
    struct Shared {
      std::atomic<int> written{-1};  // the newest broken text written whole
      // Saves go on side by side, the other program's writes between them: a write waits for
      // the saves under way, and saves that would begin wait for the write.
      std::mutex gate;
      std::condition_variable turned;
      int saving = 0;
      bool writing = false, wants = false;
      std::mutex mutex;  // the looks at the copy, one at a time, in order
      int copy_seen = -1;
      std::vector<std::string> faults;
      int saves_after_writes = 0;
      // Looks at the copy: never older than what was seen there, nor than `newest`.
      void look(const fs::path& dir, int newest) {
        std::lock_guard lock(mutex);
        const int kept = broken_number(dir / "settings.json.bad");
        if (kept < newest || kept < copy_seen) {
          faults.push_back("the copy holds " + std::to_string(kept) + " where " +
                           std::to_string(std::max(newest, copy_seen)) + " was due");
        }
        copy_seen = std::max(copy_seen, kept);
      }
    };
    auto shared = std::make_shared<Shared>();
    // Each runs for a few seconds: a hang, when there is one, comes within them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::function<void()>> jobs;
    // The other program: a broken text, new each time.
    jobs.push_back([dir, until, shared, put = layout.put] {
      for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        std::unique_lock gate(shared->gate);
        shared->wants = true;
        shared->turned.wait(gate, [&] { return shared->saving == 0; });
        shared->writing = true;
        shared->wants = false;
        gate.unlock();
        put(dir, "{\"n\":" + std::to_string(i));
        shared->written = i;
        gate.lock();
        shared->writing = false;
        shared->turned.notify_all();
      }
    });
    for (int reader = 0; reader < 4; ++reader) {
      jobs.push_back([dir, until, shared, copy = layout.copy] {
        while (std::chrono::steady_clock::now() < until) {
          Settings::read(dir);
          if (copy) shared->look(dir, -1);
        }
      });
    }
    for (int saver = 0; saver < 3; ++saver) {
      jobs.push_back([dir, until, shared, copy = layout.copy] {
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
          {
            std::unique_lock gate(shared->gate);
            shared->turned.wait(gate, [&] { return !shared->writing && !shared->wants; });
            ++shared->saving;
          }
          const int written = shared->written;
          const bool saved =
              settings_file_replace(dir, "{\"saved\":" + std::to_string(i) + "}").empty();
          {
            std::lock_guard gate(shared->gate);
            --shared->saving;
            shared->turned.notify_all();
          }
          if (!saved) continue;
          if (!copy) continue;
          if (written >= 0) {
            std::lock_guard lock(shared->mutex);
            ++shared->saves_after_writes;
          }
          shared->look(dir, written);
        }
      });
    }
    // Threads left waiting hold the program's locks: nothing after this can be trusted.
    ASSERT_TRUE(all_end_within(std::chrono::seconds(15), std::move(jobs)))
        << "reads and saves of the settings stopped, waiting on each other";
    EXPECT_TRUE(layout.after(dir));
    std::lock_guard lock(shared->mutex);
    EXPECT_EQ(shared->faults.size(), 0u) << (shared->faults.empty() ? "" : shared->faults.front());
    // The check above had saves to look at.
    if (layout.copy) {
      EXPECT_GT(shared->saves_after_writes, 0);
    }
  }
}

// A settings file is a few kilobytes. A file past the cap is not settings: it is never read,
// at a read or at a save, and it is kept aside as itself at settings.json.bad (a hard link),
// in a step that takes no longer for a larger file: the bytes read do not grow with it, nor is
// anything copied or compared; then a read takes it from settings.json, and a save replaces
// it. Whatever was at settings.json.bad goes, a link included, but never where a link there
// leads; settings.json.bad that is settings.json under another name holds it already.
TEST_F(SettingsFile, AFileLargerThanTheCapIsNeverReadAndIsKeptAsideAsItself) {
  const auto path = dir_ / "settings.json";
  // At the cap, a file is settings.
  std::string at_cap = "{\"onTop\":false,\"x\":\"";
  at_cap += std::string(kSettingsFileCap - at_cap.size() - 2, 'x') + "\"}";
  ASSERT_EQ(at_cap.size(), kSettingsFileCap);
  ASSERT_EQ(file_write_atomic(path, at_cap), "");
  const std::uint64_t counted = thread_bytes_read();
  EXPECT_FALSE(Settings::read(dir_.path()).on_top());
  // What the counts below rest on: the kernel counts the bytes this thread reads.
  ASSERT_GE(thread_bytes_read() - counted, kSettingsFileCap);
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad"));

  const std::string head = "{\"onTop\":false}";  // it would parse, but for what follows
  const auto notes = home_.path() / "notes.txt";
  ASSERT_EQ(file_write_atomic(notes, "my notes"), "");
  const struct {
    const char* what;
    std::function<void(const fs::path& dir, std::uintmax_t size)> arrange;
  } befores[] = {
      {"nothing", [](const fs::path&, std::uintmax_t) {}},
      {"a copy of it",
       [&](const fs::path& dir, std::uintmax_t size) {
         sparse_file_put(dir / "settings.json.bad", head, size);
       }},
      {"a link to settings.json",
       [](const fs::path& dir, std::uintmax_t) {
         fs::create_symlink("settings.json", dir / "settings.json.bad");
       }},
      {"a link to a file of the user's",
       [&](const fs::path& dir, std::uintmax_t) {
         fs::create_symlink(notes, dir / "settings.json.bad");
       }},
      {"settings.json under another name",
       [](const fs::path& dir, std::uintmax_t) {
         fs::create_hard_link(dir / "settings.json", dir / "settings.json.bad");
       }},
  };
  const std::string line = " settings.json was larger than 1 MiB; kept as settings.json.bad\n";
  aside_notices_take();  // whatever an earlier test left
  int n = 0;
  for (const bool save : {false, true}) {
    for (const std::uintmax_t size :
         {std::uintmax_t{kSettingsFileCap + 1}, std::uintmax_t{64u << 20}}) {
      for (const auto& before : befores) {
        SCOPED_TRACE(std::string(save ? "a save" : "a read") + " of " + std::to_string(size) +
                     " bytes, settings.json.bad " + before.what);
        const fs::path dir = dir_ / ("case" + std::to_string(n++));
        fs::create_directory(dir);
        sparse_file_put(dir / "settings.json", head, size);
        const auto inode = file_inode(dir / "settings.json");
        before.arrange(dir, size);
        const int lines = log_lines(line);
        const std::uint64_t bytes_before = thread_bytes_read();
        if (save) {
          EXPECT_EQ(settings_file_replace(dir, R"({"a":1})"), "");
        } else {
          const Settings settings = Settings::read(dir);
          EXPECT_EQ(settings.text(), "{}") << settings.text().size() << " bytes of text";
          EXPECT_TRUE(settings.on_top());
          EXPECT_FALSE(settings.unreadable());
          EXPECT_EQ(Settings::read(dir).text(), "{}");
        }
        EXPECT_LT(thread_bytes_read() - bytes_before, 64u << 10);
        // The very file is the copy now.
        const auto bad = dir / "settings.json.bad";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bad)));
        EXPECT_EQ(file_inode(bad), inode);
        EXPECT_EQ(fs::file_size(bad), size);
        EXPECT_EQ(file_read(dir / "settings.json", kSettingsFileCap),
                  save ? std::optional<std::string>(R"({"a":1})") : std::nullopt);
        EXPECT_EQ(file_read(notes), "my notes");
        EXPECT_EQ(log_lines(line), lines + 1);
        EXPECT_EQ(aside_notices_take(), (std::vector<AsideNotice>{{dir / "settings.json", save}}));
      }
    }
  }

  // settings.json a link to a large file in a folder of the user's: the file is kept in the
  // data folder, and the link stays and leads to a file: the empty settings a read leaves, or
  // the settings a save writes.
  const auto mine = home_.path() / "mine";
  fs::create_directory(mine);
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "a save through a link" : "a read through a link");
    sparse_file_put(mine / "settings.json", head, 64u << 20);
    const auto inode = file_inode(mine / "settings.json");
    const fs::path linked = dir_ / (save ? "linked-save" : "linked-read");
    fs::create_directory(linked);
    fs::create_symlink(mine / "settings.json", linked / "settings.json");
    if (save) {
      EXPECT_EQ(settings_file_replace(linked, R"({"b":2})"), "");
    } else {
      EXPECT_EQ(Settings::read(linked).text(), "{}");
    }
    EXPECT_EQ(file_inode(linked / "settings.json.bad"), inode);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linked / "settings.json")));
    EXPECT_EQ(file_read(mine / "settings.json"), save ? R"({"b":2})" : "{}");
    EXPECT_EQ(aside_notices_take(), (std::vector<AsideNotice>{{linked / "settings.json", save}}));
  }

  // One that cannot be kept is left as it is: a read runs on the defaults, a save is refused.
  sparse_file_put(path, head, 64u << 20);
  fs::remove(dir_ / "settings.json.bad");
  fs::create_directory(dir_ / "settings.json.bad");
  EXPECT_EQ(Settings::read(dir_.path()).text(), "{}");
  EXPECT_EQ(settings_file_replace(dir_.path(), "{\"a\":1}"),
            "settings.json is larger than 1 MiB and could not be kept as settings.json.bad (Is a "
            "directory)");
  EXPECT_EQ(fs::file_size(path), 64u << 20);
  // Settings past the cap are not written: every read would keep them aside.
  fs::remove(dir_ / "settings.json.bad");
  ASSERT_EQ(settings_file_replace(dir_.path(), "{\"a\":1}"), "");
  EXPECT_EQ(settings_file_replace(dir_.path(), std::string(kSettingsFileCap + 1, ' ')),
            "the settings are larger than 1 MiB");
  EXPECT_EQ(file_read(path, kSettingsFileCap), "{\"a\":1}");
}

// A save over a file past the cap, killed at each step in turn (a crash or a power cut there):
// settings.json is the old file or the settings saved whatever step it died at, never missing,
// and the copy, once it has its name, is the old file whole. The next start's save goes through
// with the copy in place, and keeps no second one.
TEST_F(SettingsFile, ASaveKilledAtAnyStepLeavesTheFileAtItsName) {
  const std::string head = "{\"onTop\":false}";
  const std::uintmax_t size = kSettingsFileCap + (64 << 10);
  const std::string saved = R"({"a":1})";
  int kills = 0;
  for (int at = 1;; ++at) {
    SCOPED_TRACE("killed before call " + std::to_string(at));
    ASSERT_LT(at, 200) << "the save never ran to its end";
    const fs::path dir = dir_ / ("case" + std::to_string(at));
    fs::create_directory(dir);
    const auto path = dir / "settings.json";
    const auto bad = dir / "settings.json.bad";
    sparse_file_put(path, head, size);
    const test::CrashRun run = test::crash_run({"settings", dir.string(), saved}, dir / "home", at);
    ASSERT_TRUE(run.killed || run.written);
    kills += run.killed ? 1 : 0;
    ASSERT_TRUE(fs::exists(path));
    if (fs::file_size(path) != size) {
      EXPECT_EQ(file_read(path), saved);
    }
    if (fs::exists(bad)) {
      EXPECT_EQ(fs::file_size(bad), size);
    }
    temp_files_stale_remove(dir);
    ASSERT_EQ(settings_file_replace(dir, saved), "");
    EXPECT_EQ(file_read(path), saved);
    EXPECT_EQ(fs::file_size(bad), size);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"settings.json", "settings.json.bad", "home"}));
    if (run.written) break;
  }
  EXPECT_GT(kills, 0);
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

// A copy that could not be made is logged as such, with the reason, once for the file, and a
// save over the file is refused with the same reason. settings.json.bad that settings.json
// leads to is not taken for a copy.
TEST_F(SettingsFile, ACopyThatFailsIsLoggedWithTheReason) {
  const std::string small = "{\"a\":" + std::string(64 << 10, ' ');
  const auto under_limit = [](const std::function<void()>& act) {
    FileSizeLimit limit(32 << 10);
    act();
  };
  const auto read_only = [&](const fs::path& dir) {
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
  };
  const auto as_the_user = [](const std::function<void()>& act) {
    if (::geteuid() != 0) return act();
    // File access checked as that user's, on this thread only.
    std::thread([&] {
      ::setfsuid(65534);
      act();
    }).join();
  };
  const struct {
    const char* what;
    bool large;
    std::function<void(const fs::path& dir)> arrange;
    std::function<void(const std::function<void()>&)> around;  // how the read and save run
    const char* reason;
  } cases[] = {
      {"settings.json.bad a folder", false,
       [](const fs::path& dir) { fs::create_directory(dir / "settings.json.bad"); }, nullptr,
       "Is a directory"},
      {"settings.json a link to settings.json.bad", false,
       [](const fs::path& dir) {
         fs::rename(dir / "settings.json", dir / "settings.json.bad");
         fs::create_symlink("settings.json.bad", dir / "settings.json");
       },
       nullptr, "it is settings.json itself"},
      {"a large file, settings.json a link to settings.json.bad", true,
       [](const fs::path& dir) {
         fs::rename(dir / "settings.json", dir / "settings.json.bad");
         fs::create_symlink("settings.json.bad", dir / "settings.json");
       },
       nullptr, "it is settings.json itself"},
      {"a large file, settings.json.bad a folder", true,
       [](const fs::path& dir) { fs::create_directory(dir / "settings.json.bad"); }, nullptr,
       "Is a directory"},
      {"writes past the room there is", false, [](const fs::path&) {}, under_limit,
       "File too large"},
      {"a folder the user may only read", false, read_only, as_the_user, "Permission denied"},
      {"a large file in a folder the user may only read", true, read_only, as_the_user,
       "Permission denied"},
  };
  // The log folder is there before any case runs, so a user with no rights to make it can
  // write in it.
  ASSERT_TRUE(dir_create_all(home_.path() / ".local/state/Tallymere/Logs"));
  ASSERT_EQ(file_append(home_.path() / ".local/state/Tallymere/Logs/poll.log", ""), "");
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
    const auto bad_type = fs::symlink_status(dir / "settings.json.bad").type();
    const auto size = fs::file_size(dir / "settings.json");
    const std::string holds = c.large ? "is larger than 1 MiB" : "does not parse";
    const std::string was = c.large ? "was larger than 1 MiB" : "was not readable";
    const std::string line = " settings.json " + was +
                             " and could not be kept as settings.json.bad (" + c.reason + ")\n";
    const int lines = log_lines(line);
    const std::string refusal =
        "settings.json " + holds + " and could not be kept as settings.json.bad (" + c.reason + ")";
    const auto read_twice_and_save = [&] {
      for (int read = 0; read < 2; ++read) {
        const Settings settings = Settings::read(dir);
        EXPECT_EQ(settings.text(), "{}");
        EXPECT_EQ(settings.withheld(), refusal);
      }
      EXPECT_EQ(settings_file_replace(dir, "{}"), refusal);
    };
    if (c.around) {
      c.around(read_twice_and_save);
    } else {
      read_twice_and_save();
    }
    EXPECT_EQ(log_lines(line), lines + 1) << log_text().value_or("");
    EXPECT_EQ(log_lines("; kept as settings.json.bad\n"), 0) << log_text().value_or("");
    // Both stay as they were.
    EXPECT_EQ(fs::symlink_status(dir / "settings.json.bad").type(), bad_type);
    EXPECT_EQ(fs::file_size(dir / "settings.json"), size);
    fs::permissions(dir, fs::perms::owner_all);
  }
}

// settings.json.bad is the program's own name: a link there, one that leads to settings.json
// included, is replaced by the copy, and the file it leads to is never written. settings.json
// itself stays a link that is followed.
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
      {"to settings.json", "settings.json"},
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
