// The program's sources installed, a home folder of the test's own with the fake `claude` and
// `codex` tools on the PATH and the fake terminal as $TERMINAL; the data folder, the account status
// map and the refresh state start empty. Passes run in demo mode unless a test turns it off, so the
// passes that account tasks and commands start can be counted without reading anything.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/account_status.h"
#include "accounts/accounts_file.h"
#include "core/app_paths.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "readers/codex/codex_locator.h"
#include "run/default_signins.h"
#include "run/process_test_support.h"
#include "support/eventually.h"
#include "support/installed_sources.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally::test {

class AccountsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home() / "tmp");
    env_->set("HOME", home().string());
    env_->set("TMPDIR", (home() / "tmp").string());
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    env_->set("TERMINAL", testing_support::fixture("fake-terminal"));
    env_->set("TERMINAL_LOG", (home() / "terminal.log").string());
    codex_path_cache_clear();
    shared_state_reset();
    account_status_lock()->clear();
    accounts_enabled_flag() = true;
    refresh_flags().demo = true;
    event_sink_set(sink_);
  }
  void TearDown() override {
    settle();
    refresh_flags().demo = false;
    event_sink_set(nullptr);
    account_status_lock()->clear();
    shared_state_reset();
    codex_path_cache_clear();
  }
  // Waits until no pass and no account task runs.
  static void settle() {
    EXPECT_TRUE(eventually([] {
      if (refresh_flags().running) return false;
      auto status = account_status_lock();
      for (const auto& [id, entry] : status.map()) {
        if (entry.reading || entry.signin_checking) return false;
      }
      return true;
    }));
  }

  std::filesystem::path home() const { return tmp_.path() / "home"; }
  std::filesystem::path data_dir() const { return data_dir_get(); }
  std::filesystem::path account_dir(const std::string& id) const {
    return account_dir_get(data_dir(), id);
  }
  // A file of the fake tool's state in the account's folder.
  void tool_file_put(const std::string& id, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(account_dir(id));
    ASSERT_EQ(file_write_atomic(account_dir(id) / name, text), "");
  }
  std::string tool_file(const std::string& id, const std::string& name) const {
    return file_read(account_dir(id) / name).value_or("");
  }
  void accounts_put(const std::vector<Account>& list) {
    ASSERT_EQ(accounts_write(data_dir(), list), "");
  }
  std::string poll_log() const {
    return file_read(home() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  }
  std::size_t passes() const { return sink_->payloads("snapshot").size(); }
  AccountStatus status_of(const std::string& id) {
    auto status = account_status_lock();
    const AccountStatus* entry = account_status_find(status.map(), id);
    return entry ? *entry : AccountStatus{};
  }

  InstalledSources sources_;
  TempDir tmp_;
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

}  // namespace tally::test
