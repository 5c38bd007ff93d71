#include "core/poll_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/eventually.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

TEST(PollLogAppend, WritesTimeSpaceMessageLines) {
  test::TempDir home;
  auto e = std::make_shared<MapEnv>();
  e->set("HOME", home.path().string());
  ScopedEnv scoped_env(e);
  auto fake = std::make_shared<FakeClock>(1700000000999);
  ScopedClock scoped_clock(fake);
  poll_log_append("started");
  fake->advance(std::chrono::milliseconds(1));
  poll_log_append("poll antigravity=ok");
  EXPECT_EQ(file_read(home.path() / ".local/state/Tallymere/Logs/poll.log"),
            "1700000000 started\n1700000001 poll antigravity=ok\n");
}

// Makes a folder the current one for its lifetime.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(before_, ec);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path before_;
};

TEST(PollLogAppend, WithoutAHomeNothingIsWrittenAndNothingFails) {
  // Without a home folder, and with a state folder that is not an absolute path, the line
  // is lost: nothing lands in whatever folder the program was started from.
  {
    test::TempDir cwd;
    ScopedCurrentDir scoped_cwd(cwd.path());
    const std::vector<std::pair<std::string, std::string>> envs[] = {
        {},
        {{"HOME", ""}},
        {{"XDG_STATE_HOME", "state"}},
        {{"HOME", ""}, {"XDG_STATE_HOME", ".local/state"}},
    };
    for (const auto& vars : envs) {
      auto e = std::make_shared<MapEnv>();
      for (const auto& [name, value] : vars) e->set(name, value);
      ScopedEnv scoped_env(e);
      poll_log_append("lost");
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
  }
  // A log folder that cannot be made loses the line silently too.
  auto e = std::make_shared<MapEnv>();
  ScopedEnv scoped_env(e);
  test::TempDir home;
  ASSERT_EQ(file_write_atomic(home / ".local", "a file, not a folder"), "");
  e->set("HOME", home.path().string());
  poll_log_append("lost as well");
  EXPECT_EQ(file_read(home / ".local"), "a file, not a folder");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1);
}

// A private home whose poll.log the tests read, with the clock at a fixed second.
class PollLogRotation : public testing::Test {
 protected:
  void SetUp() override {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    env_ = std::make_unique<ScopedEnv>(e);
  }
  std::filesystem::path dir() const { return home_.path() / ".local/state/Tallymere/Logs"; }
  std::filesystem::path log() const { return dir() / "poll.log"; }
  std::filesystem::path old_log() const { return dir() / "poll.log.1"; }

  test::TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  ScopedClock clock_{std::make_shared<FakeClock>(1700000000000)};
};

TEST_F(PollLogRotation, AtTheSizeTheLogBecomesPollLog1WithEveryLineAndANewOneBegins) {
  // Lines of 64 KiB; the one that brings the file to the size moves it, whole, to
  // poll.log.1, and the next line begins a new poll.log. A second time replaces that file.
  const std::string message(65536 - 12, 'm');
  auto size_of = [](const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? std::optional<std::uintmax_t>() : size;
  };
  std::optional<std::uintmax_t> old_size;  // poll.log.1, none at first
  for (int round = 0; round < 2; ++round) {
    std::string expected;
    for (int n = 0;; ++n) {
      const std::string text = std::to_string(round) + "-" + std::to_string(n) + " " + message;
      poll_log_append(text);
      expected += "1700000000 " + text + "\n";
      if (expected.size() >= kPollLogBytesMax) break;
      ASSERT_EQ(size_of(log()), expected.size()) << round << " " << n;
      ASSERT_EQ(size_of(old_log()), old_size) << round << " " << n;
    }
    // Whole texts are compared as one truth: they are megabytes long.
    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_TRUE(file_read(old_log()) == expected) << round;
    old_size = expected.size();
  }
  poll_log_append("after");
  EXPECT_EQ(file_read(log()), "1700000000 after\n");
  EXPECT_GE(file_read(old_log()).value_or("").size(), kPollLogBytesMax);
}

TEST_F(PollLogRotation, ThreadsWritingPastTheSizeLoseNoLineAndSplitNone) {
  // Half as much again as the size, from eight threads at once: one rename, and every line
  // whole, once, in one of the two files.
  constexpr int kThreads = 8;
  const std::string pad(1000, 'p');
  const int per_thread = static_cast<int>(kPollLogBytesMax * 3 / 2 / (pad.size() + 30) / kThreads);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int n = 0; n < per_thread; ++n) {
        poll_log_append("w" + std::to_string(t) + "-" + std::to_string(n) + " " + pad);
      }
    });
  }
  for (auto& w : writers) w.join();
  const std::string old_text = file_read(old_log()).value_or("");
  const std::string new_text = file_read(log()).value_or("");
  EXPECT_GE(old_text.size(), kPollLogBytesMax);
  EXPECT_LT(new_text.size(), kPollLogBytesMax);
  std::map<std::string, int> seen;
  for (const std::string* text : {&old_text, &new_text}) {
    for (std::size_t at = 0; at < text->size();) {
      const std::size_t nl = text->find('\n', at);
      ASSERT_NE(nl, std::string::npos) << "a last line without its ending";
      ++seen[text->substr(at, nl - at)];
      at = nl + 1;
    }
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * per_thread));
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < per_thread; ++n) {
      const std::string line =
          "1700000000 w" + std::to_string(t) + "-" + std::to_string(n) + " " + pad;
      ASSERT_EQ(seen[line], 1) << line.substr(0, 24);
    }
  }
}

TEST_F(PollLogRotation, OnlyARegularFileAtThePathIsWrittenOrMoved) {
  ASSERT_TRUE(dir_create_all(dir()));
  // A link to a file elsewhere, already past the size: neither written through nor moved.
  const std::string full(kPollLogBytesMax, 'f');
  ASSERT_EQ(file_write_atomic(home_ / "elsewhere", full), "");
  std::filesystem::create_symlink(home_ / "elsewhere", log());
  poll_log_append("not through a link");
  EXPECT_TRUE(file_read(home_ / "elsewhere") == full);
  EXPECT_TRUE(std::filesystem::is_symlink(log()));
  EXPECT_FALSE(std::filesystem::exists(old_log()));
  // A FIFO, even one with a reader: nothing is written into it.
  std::filesystem::remove(log());
  ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);
  const int reader = ::open(log().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  poll_log_append("not into a pipe");
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // no writer left, nothing written
  ::close(reader);
  EXPECT_FALSE(std::filesystem::exists(old_log()));
}

TEST_F(PollLogRotation, WherePollLog1CannotBeMadeTheLogKeepsItsNewestLinesAndSaysSoOnce) {
  // A folder at poll.log.1: the rename fails every time. Three times the size in lines of
  // 64 KiB, and after each the log stays under the size and a line, holds whole lines only,
  // the newest last and none missing in between, and at most one line that says why; that
  // line always follows the line whose append first found the rename failing (or begins
  // the log, once a later cut took the lines before it).
  ASSERT_TRUE(dir_create_all(old_log()));
  ASSERT_EQ(file_write_atomic(old_log() / "inside", "kept"), "");
  const std::string message(65536 - 20, 'm');
  const std::string stamp = "1700000000 ";
  const std::string says = stamp + "poll.log cannot become poll.log.1 (";
  const int lines = static_cast<int>(kPollLogBytesMax * 3 / 65536);
  std::optional<int> first_cut;  // the line after which the log said so
  for (int n = 0; n < lines; ++n) {
    poll_log_append(std::to_string(n) + " " + message);
    const std::string text = file_read(log()).value_or("");
    ASSERT_LT(text.size(), kPollLogBytesMax + 65536 + 200) << n;
    std::vector<std::string> kept;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t nl = text.find('\n', at);
      ASSERT_NE(nl, std::string::npos) << n << ": a last line without its ending";
      kept.push_back(text.substr(at, nl - at));
      at = nl + 1;
    }
    ASSERT_FALSE(kept.empty()) << n;
    int says_lines = 0;
    std::optional<int> before;  // the number of the line before, while they run on
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const std::string& line = kept[i];
      ASSERT_EQ(line.rfind(stamp, 0), 0U) << n << ": " << line.substr(0, 40);
      if (line.starts_with(says)) {
        ++says_lines;
        if (!first_cut) first_cut = n;
        EXPECT_NE(line.find("), so it keeps only its newest lines"), std::string::npos) << line;
        EXPECT_TRUE(!before || before == first_cut) << n;
        continue;
      }
      const int number = std::stoi(line.substr(stamp.size()));
      ASSERT_EQ(line, stamp + std::to_string(number) + " " + message) << n;
      if (before) {
        ASSERT_EQ(number, *before + 1) << n;
      }
      before = number;
    }
    EXPECT_LE(says_lines, 1) << n;
    ASSERT_TRUE(before == n) << n << ": the newest line is not the last";
  }
  EXPECT_TRUE(first_cut.has_value());
  EXPECT_EQ(file_read(old_log() / "inside"), "kept");
}

TEST_F(PollLogRotation, AnAppendWhileAnotherHoldsTheFullLogWritesAtOnceAndRenamesItLater) {
  // Another open of poll.log, as another process's appender, holds its shared lock. The
  // append that finds the log full writes its line and returns without waiting for it; the
  // rename waits for an append after the holder lets go.
  ASSERT_TRUE(dir_create_all(dir()));
  const std::string full = "1700000000 " + std::string(kPollLogBytesMax - 12, 'f') + "\n";
  ASSERT_EQ(file_write_atomic(log(), full), "");
  const int holder = ::open(log().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  auto append = std::async(std::launch::async, [] { poll_log_append("while held"); });
  const bool returned = append.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  ::flock(holder, LOCK_UN);
  append.get();
  EXPECT_TRUE(returned) << "the append waited for the other appender";
  if (returned) {
    EXPECT_TRUE(file_read(log()) == full + "1700000000 while held\n");
    EXPECT_FALSE(std::filesystem::exists(old_log()));
  }
  ::close(holder);
  poll_log_append("after");
  EXPECT_FALSE(std::filesystem::exists(log()));
  EXPECT_TRUE(file_read(old_log()) == full + "1700000000 while held\n1700000000 after\n");
}

TEST_F(PollLogRotation, AnAppendWhileAnotherProgramHoldsTheLogAloneWritesWithoutWaitingForIt) {
  // Another open of poll.log, as another program's, holds it alone for as long as it likes.
  // The append (which may run on the main thread) goes in while it is still held.
  ASSERT_TRUE(dir_create_all(dir()));
  ASSERT_EQ(file_write_atomic(log(), "1700000000 before\n"), "");
  const int holder = ::open(log().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  auto append = std::async(std::launch::async, [] { poll_log_append("while held alone"); });
  const std::string both = "1700000000 before\n1700000000 while held alone\n";
  const bool written = test::eventually([&] { return file_read(log()) == both; });
  const bool returned = test::eventually(
      [&] { return append.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  ::flock(holder, LOCK_UN);
  ::close(holder);
  append.get();
  EXPECT_TRUE(written) << "the append waited for the other program's lock";
  EXPECT_TRUE(returned) << "the append did not return while the lock was held";
  EXPECT_EQ(file_read(log()), both);
}

std::atomic<int> flock_errno{0};

// flock as a file system without it answers.
int flock_refused(int /*fd*/, int /*operation*/) {
  errno = flock_errno.load();
  return -1;
}

TEST_F(PollLogRotation, OnAFileSystemWithoutLocksEveryLineIsWrittenAndTheLogStillTurns) {
  struct Restore {
    ~Restore() { flock_call_set(nullptr); }
  } restore;
  flock_call_set(flock_refused);
  const std::string message(65536 - 12, 'm');
  for (const int error : {ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL}) {
    SCOPED_TRACE(std::strerror(error));
    flock_errno = error;
    std::filesystem::remove(log());
    std::filesystem::remove(old_log());
    std::string expected;
    while (expected.size() < kPollLogBytesMax) {
      const std::string text = std::to_string(expected.size()) + message.substr(8);
      poll_log_append(text);
      expected += "1700000000 " + text + "\n";
    }
    EXPECT_FALSE(std::filesystem::exists(log()));
    EXPECT_TRUE(file_read(old_log()) == expected);
    poll_log_append("after");
    EXPECT_EQ(file_read(log()), "1700000000 after\n");
  }
}

}  // namespace
}  // namespace tally
