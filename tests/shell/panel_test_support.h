// What the panel and dock tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/refresh.h"
#include "core/slots.h"
#include "shell/commands.h"
#include "shell/meter_window.h"
#include "shell/panel_window.h"
#include "support/eventually.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/json.h"

namespace tally::test {

// Readings that showing the panel finds fresh, so that it asks for no refresh pass.
inline void readings_fresh(const FakeClock& clock) {
  {
    std::lock_guard lock(claude_state().cache_mutex);
    claude_state().cache = ClaudeCache{clock.wall_ms(), json::object()};
  }
  source_slot_lock(kGrok).slot.last_attempt = clock.mono();
}

// Waits until the jobs queued so far on a file's queue have run (the queue runs its jobs in the
// order they came); false when they did not within the limit.
inline bool file_queue_settled(std::string_view name,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto reached = std::make_shared<std::promise<void>>();
  file_queue(name).post([reached] { reached->set_value(); });
  return reached->get_future().wait_for(limit) == std::future_status::ready;
}

// A home folder of the test's own, the fake clock and the in-memory shell.
class PanelShellTest : public testing::Test {
 protected:
  // Points HOME, the clock and the shell at the test's own and starts from a clean panel.
  void shell_setup() {
    auto e = std::make_shared<MapEnv>();
    e->set("HOME", home_.path().string());
    env_ = std::make_unique<ScopedEnv>(e);
    scoped_clock_ = std::make_unique<ScopedClock>(clock_);
    platform::shell_set(fake_);
    panel_state_reset();
    positions_load();
  }

  // What a start does with the saved places: reads their files into memory.
  static void positions_load() {
    panel_position_load();
    strip_position_load();
  }

  // Lets a panel being built finish, then undoes the set-up, the timers, the refresh flags and
  // the shared state.
  void shell_teardown() {
    EXPECT_TRUE(test::eventually([] { return !panel_creating; }));
    fake_->drain();
    panel_timers_set({});
    platform::shell_set(nullptr);
    refresh_flags().running = false;
    refresh_flags().again = false;
    shared_state_reset();
    panel_state_reset();
  }

  std::filesystem::path data_dir() const {
    return home_.path() / ".local/share/com.kestrelwick.ombrisca";
  }
  std::filesystem::path position_file() const { return data_dir() / "panel-position.json"; }
  std::vector<std::string> take_calls() {
    std::lock_guard lock(fake_->mutex);
    return std::exchange(fake_->calls, {});
  }

  TempDir home_;
  std::unique_ptr<ScopedEnv> env_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(1'700'000'000'000);
  std::unique_ptr<ScopedClock> scoped_clock_;
  std::shared_ptr<FakeShell> fake_ = std::make_shared<FakeShell>();
};

}  // namespace tally::test
