#include "core/poll_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace tally
