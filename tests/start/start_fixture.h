// A home folder of the test's own with the fake `claude`, `codex` and `agy` tools on the PATH,
// an empty data folder and poll.log, and the refresh state reset; helpers that read what the
// fake tools recorded of each start run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accounts/account_status.h"
#include "accounts/accounts_file.h"
#include "core/app_paths.h"
#include "core/events.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "readers/codex/codex_locator.h"
#include "run/process_test_support.h"
#include "start/wake_run.h"
#include "support/eventually.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally::test {

// One run as a fake tool recorded it.
struct RecordedRun {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string cwd;
};

class StartTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home() / "tmp");
    env_->set("HOME", home().string());
    env_->set("USER", "tester");
    env_->set("TMPDIR", (home() / "tmp").string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    codex_path_cache_clear();
    shared_state_reset();
    account_status_lock()->clear();
    accounts_enabled_flag() = true;
    refresh_flags().demo = false;
    event_sink_set(sink_);
    wake_time_limits_set(WakeTimeLimits{});
  }
  void TearDown() override {
    EXPECT_TRUE(eventually([] { return !refresh_flags().running; }));
    event_sink_set(nullptr);
    account_status_lock()->clear();
    shared_state_reset();
    codex_path_cache_clear();
    wake_time_limits_set(WakeTimeLimits{});
  }

  std::filesystem::path home() const { return tmp_.path() / "home"; }
  std::filesystem::path data_dir() const { return data_dir_get(); }
  // The state folders of the fake tools.
  std::filesystem::path claude_dir() const { return home() / ".claude"; }
  std::filesystem::path codex_dir() const { return home() / ".codex"; }
  std::filesystem::path agy_dir() const { return home() / ".gemini" / "agy"; }

  static void put(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(file_write_atomic(path, text), "");
  }
  std::string poll_log() const {
    return file_read(home() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  }
  // The poll.log lines without their time stamps.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    for (const auto& line : testing_support::split(poll_log(), '\n')) {
      const auto space = line.find(' ');
      lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return lines;
  }

  // The poll.log lines (without time stamps) that start with the prefix; the refresh passes
  // that starts ask for write lines of their own in between.
  std::vector<std::string> log_lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& line : log_lines()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(std::move(line));
    }
    return out;
  }

  // The runs a fake tool recorded in its state folder, oldest first.
  static std::vector<RecordedRun> runs(const std::filesystem::path& tool_dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tool_dir / "starts", ec)) {
      if (e.path().extension() == ".args") names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<RecordedRun> out;
    for (const auto& name : names) {
      RecordedRun r;
      const auto base = tool_dir / "starts" / name;
      r.args = nul_split(file_read(base.string() + ".args").value_or(""));
      for (const auto& entry : nul_split(file_read(base.string() + ".env").value_or(""))) {
        const auto eq = entry.find('=');
        r.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
      }
      r.cwd = file_read(base.string() + ".cwd").value_or("");
      if (!r.cwd.empty() && r.cwd.back() == '\n') r.cwd.pop_back();
      out.push_back(std::move(r));
    }
    return out;
  }
  // Each entry NUL-terminated; an empty entry stays.
  static std::vector<std::string> nul_split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0') {
        out.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  }

  TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

}  // namespace tally::test
