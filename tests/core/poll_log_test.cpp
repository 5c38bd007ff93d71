#include "core/poll_log.h"

#include <gtest/gtest.h>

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

TEST(PollLogAppend, WithoutAHomeNothingIsWrittenAndNothingFails) {
  auto e = std::make_shared<MapEnv>();
  ScopedEnv scoped_env(e);
  poll_log_append("lost");
  // A log folder that cannot be made loses the line silently too.
  test::TempDir home;
  ASSERT_EQ(file_write_atomic(home / ".local", "a file, not a folder"), "");
  e->set("HOME", home.path().string());
  poll_log_append("lost as well");
  EXPECT_EQ(file_read(home / ".local"), "a file, not a folder");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1);
}

}  // namespace
}  // namespace tally
