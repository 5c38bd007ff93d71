#include "readers/grok/grok_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "readers/grok/grok_rpc.h"
#include "run/exe_finder.h"
#include "run/process_test_support.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits that a slow start of the fake agent on a busy machine never outlasts; a case that
// means a wait to run out sets that one short.
GrokWaits long_waits() {
  GrokWaits w;
  w.first_initialize = 20s;
  w.initialize = 20s;
  w.billing = 20s;
  return w;
}

// The fake agent on the PATH, a home and a temporary folder of its own.
class GrokRead : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(state());
    fs::create_directories(tmp_dir());
    env_->set("HOME", home().string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    env_->set("TMPDIR", tmp_dir().string());
    grok_first_run().store(false);
    // The fake agent answers the billing method this build was configured to ask for.
    set("method", TALLYMERE_GROK_BILLING_METHOD);
  }
  fs::path home() const { return tmp_.path() / "home"; }
  fs::path tmp_dir() const { return tmp_.path() / "tmp"; }
  fs::path state() const { return home() / ".grok-fake"; }
  void set(const std::string& name, const std::string& value) {
    std::ofstream(state() / name) << value;
  }
  std::string read(const fs::path& path) const { return file_read(path).value_or(""); }
  std::vector<std::string> poll_lines() const {
    return testing_support::split(read(home() / ".local/state/Tallymere/Logs/poll.log"), '\n');
  }
  // Whether the agent of the last run has ended.
  bool agent_ended() const {
    return testing_support::process_ended_wait(std::stoi(read(state() / "pid")));
  }

  test::TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
};

TEST_F(GrokRead, AsksForTheBillingAndStopsTheAgent) {
  for (const char* mode : {"ok", "chatty"}) {
    set("mode", mode);
    fs::remove(state() / "requests");
    const Outcome got = grok_read(long_waits());
    ASSERT_TRUE(got.value) << mode << ": " << got.error;
    EXPECT_EQ(*got.value, json::parse(R"({"tier":"SuperGrok","period":"weekly",
        "periodStart":1748822400,"periodEnd":1749427200,"usedPercent":64.5,"onDemandCap":null,
        "onDemandUsed":null,"prepaidBalance":null,"unified":true})"))
        << mode;
    const auto requests = testing_support::split(read(state() / "requests"), '\n');
    ASSERT_EQ(requests.size(), 2u) << mode;
    EXPECT_EQ(requests[0] + "\n", *grok_request_write(1, "initialize").line) << mode;
    EXPECT_EQ(json_parse(requests[1]).value_or(json())["method"], TALLYMERE_GROK_BILLING_METHOD)
        << mode << ": the build setting names the billing method";
    EXPECT_EQ(requests[1] + "\n", *grok_request_write(2, kGrokBillingMethod).line) << mode;
    EXPECT_TRUE(agent_ended()) << mode;
  }
  EXPECT_EQ(read(state() / "args"),
            "--no-auto-update agent --no-leader stdio\n"
            "--no-auto-update agent --no-leader stdio\n");
  EXPECT_EQ(read(state() / "cwd"), tmp_dir().string());
  EXPECT_EQ(poll_lines(), std::vector<std::string>{});
}

TEST_F(GrokRead, FailedExchangesLeaveOnePollLine) {
  // The agent ends each exchange itself, or never answers one: then only that exchange's
  // wait is short, and it runs out whatever the machine's load.
  using Wait = std::chrono::milliseconds GrokWaits::*;
  struct Case {
    const char* mode;
    Wait runs_out;  // none when the agent ends the exchange
    std::string error;
    bool logged;  // a failure before the billing answer
  };
  const Case cases[] = {
      {"text-id", &GrokWaits::billing, "grok timed out (billing)", true},
      {"hang", &GrokWaits::initialize, "grok timed out (initialize)", true},
      {"close", nullptr, "grok closed before answering", true},
      {"signed-out", nullptr, "grok: not signed in", true},
      {"no-method", nullptr, "grok: format changed, method not found", false},
  };
  for (const auto& c : cases) {
    set("mode", c.mode);
    const auto run = [&](std::chrono::milliseconds short_wait) {
      for (const char* file : {"pid", "requests"}) fs::remove(state() / file);
      fs::remove(home() / ".local/state/Tallymere/Logs/poll.log");
      GrokWaits waits = long_waits();
      if (c.runs_out != nullptr) waits.*c.runs_out = short_wait;
      return grok_read(waits);
    };
    // An agent that never answers has read its first request by the time its wait runs out.
    const Outcome got = c.runs_out != nullptr
                            ? testing_support::run_until_hung((state() / "requests").string(), run)
                            : run(0ms);
    EXPECT_EQ(got.error, c.error) << c.mode;
    EXPECT_TRUE(agent_ended()) << c.mode;
    const auto lines = poll_lines();
    if (!c.logged) {
      EXPECT_TRUE(lines.empty()) << c.mode;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.mode;
    EXPECT_NE(lines[0].find(" grok-read failed: " + c.error + "; stderr=\"(nothing)\""),
              std::string::npos)
        << lines[0];
  }
}

TEST_F(GrokRead, PollLineShowsTheEndOfAStderrFlood) {
  set("mode", "flood");
  set("stderr_bytes", "300000");
  EXPECT_EQ(grok_read(long_waits()).error, "grok closed before answering");
  const auto lines = poll_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("grok-read failed: grok closed before answering; stderr=\""),
            std::string::npos);
  EXPECT_NE(lines[0].find("noise | FLOOD-END\""), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("FLOOD-START"), std::string::npos);
}

TEST_F(GrokRead, OnlyTheFirstStartGetsTheLongInitializeWait) {
  // The agent answers initialize 2 s after it read it: within the first start's long wait,
  // and long after the short wait of the next start has run out.
  set("delay", "2");
  GrokWaits waits = long_waits();
  waits.initialize = 100ms;
  const Outcome first = grok_read(waits);
  EXPECT_TRUE(first.value) << first.error;
  EXPECT_EQ(grok_read(waits).error, "grok timed out (initialize)");
}

TEST_F(GrokRead, FindsTheToolInItsOwnFolderFirst) {
  const fs::path own = home() / ".grok" / "bin" / "grok";
  const fs::path local = home() / ".local" / "bin" / "grok";
  const fs::path npm = tmp_.path() / "npm" / "bin" / "grok";
  env_->set("NPM_CONFIG_PREFIX", (tmp_.path() / "npm").string());
  EXPECT_EQ(grok_exe_find(), testing_support::fixture("grok"));
  for (const fs::path& place : {npm, local, own}) {
    fs::create_directories(place.parent_path());
    fs::copy_file(testing_support::fixture("grok"), place);
    EXPECT_EQ(grok_exe_find(), place.string());
  }

  for (const fs::path& place : {npm, local, own}) fs::remove(place);
  for (const char* dir : kToolSystemDirs) {
    if (fs::exists(fs::path(dir) / "grok")) GTEST_SKIP() << "a system copy of the tool exists";
  }
  env_->set("PATH", "/usr/bin:/bin");
  EXPECT_FALSE(grok_exe_find());
  EXPECT_EQ(grok_read(long_waits()).error, "Grok CLI is not installed");
}

}  // namespace
}  // namespace tally
