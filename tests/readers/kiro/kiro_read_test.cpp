/*
 * Tests kiro_read and kiro_exe_find against a fake kiro-cli on the PATH, with HOME pointed at a
 * temporary folder and the clock fixed. The test and the fake talk through files in the state
 * folder. A test writes a file such as "v2", "screen" or "hang" to steer the fake, then reads back
 * "calls" (one line per run) and "env" to see how the tool was started. Each test checks the
 * outcome's value fields or its error text.
 */
#include "readers/kiro/kiro_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "run/process_test_support.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t kKiroReadNow = 1748736000000;  // 2025-06-01T00:00:00Z

// The fake kiro-cli on the PATH and a home of its own.
class KiroRead : public testing::Test {
 protected:
  // The state folder must exist before set() writes into it. HOME and PATH go into the MapEnv held
  // by scoped_env_, so the reader sees these values and not the real environment.
  void SetUp() override {
    fs::create_directories(state());
    env_->set("HOME", home().string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
  }
  fs::path home() const { return tmp_.path() / "home"; }
  fs::path state() const { return home() / ".kiro-fake"; }
  void set(const std::string& name, const std::string& value) {
    std::ofstream(state() / name) << value;
  }
  // A missing log is read as empty text before it is split.
  std::vector<std::string> calls() const {
    return testing_support::split(file_read(state() / "calls").value_or(""), '\n');
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_env_{env_};
  ScopedClock scoped_clock_{std::make_shared<FakeClock>(kKiroReadNow)};
};

TEST_F(KiroRead, ToolWithoutTheV2FlagIsRunAgainWithoutIt) {
  const std::string with_v2 = "chat --no-interactive /usage --v2";
  const std::string without = "chat --no-interactive /usage";
  struct Case {
    const char* v2;  // where the tool rejects the flag; empty: it takes it
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"", {with_v2}},
      {"stderr", {with_v2, without}},
      {"stdout", {with_v2, without}},
  };
  // Both files are removed each round so one case's log and flag cannot carry into the next.
  for (const auto& c : cases) {
    fs::remove(state() / "calls");
    fs::remove(state() / "v2");
    // An empty v2 leaves the flag file absent, so the fake accepts --v2 and only one call is
    // expected.
    if (*c.v2 != 0) set("v2", c.v2);
    const Outcome got = kiro_read();
    ASSERT_TRUE(got.value) << c.v2 << ": " << got.error;
    // The fake's coloured screen, read like plain text.
    EXPECT_EQ(got.value->at("used"), 12.5) << c.v2;
    EXPECT_EQ(got.value->at("gauge_pct"), 25.0) << c.v2;
    EXPECT_EQ(got.value->at("plan"), "KIRO PRO") << c.v2;
    EXPECT_EQ(calls(), c.calls) << c.v2;
  }
  // Checked once after all cases: the fake records the environment it was started with, which
  // shows colour turned off and a fixed terminal type.
  EXPECT_EQ(file_read(state() / "env"), "NO_COLOR=1\nTERM=xterm-256color\n");
}

// The screen gives only a month and a day. Day 01/05 comes before the fake clock's month, so the
// reader places the reset in the following year.
TEST_F(KiroRead, ResetOnMonthAndDayCountsFromTheClock) {
  set("screen", "█ 10% resets on 01/05\n");
  const Outcome got = kiro_read();
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(got.value->at("resets_at"), 1767571200000);  // 2026-01-05, after the fake now
}

// The user's ~/.local/bin is searched before PATH. Once that copy is removed, the fixture on PATH
// is found. With the fixtures dropped from PATH, nothing is found and kiro_read reports the tool
// as missing.
TEST_F(KiroRead, FindsTheToolInTheUsersBinFolderFirst) {
  const fs::path local_bin = home() / ".local" / "bin";
  fs::create_directories(local_bin);
  fs::copy_file(testing_support::fixture("kiro-cli"), local_bin / "kiro-cli");
  EXPECT_EQ(kiro_exe_find(), (local_bin / "kiro-cli").string());
  fs::remove(local_bin / "kiro-cli");
  EXPECT_EQ(kiro_exe_find(), testing_support::fixture("kiro-cli"));

  env_->set("PATH", "/usr/bin:/bin");
  EXPECT_FALSE(kiro_exe_find());
  EXPECT_EQ(kiro_read().error, "Kiro CLI is not installed");
}

TEST_F(KiroRead, FailuresOfTheRun) {
  set("hang", "");
  // With "hang" set the fake never finishes, so the 300ms limit passed here ends the run with a
  // timeout error.
  EXPECT_EQ(kiro_read(300ms).error, "kiro timed out");
  fs::remove(state() / "hang");
  set("screen", "Not logged in. Run: kiro-cli login\n");
  EXPECT_EQ(kiro_read().error, "kiro: not logged in");
}

}  // namespace
}  // namespace tally
