#include "core/poll_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

}  // namespace
}  // namespace tally
