// Refresh passes and what starts them: one pass at a time over the fourteen sources, from
// the 60-second loop, from commands and from reads that finished late.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "core/cards.h"

namespace tally {

// Process-wide flags of the passes.
struct RefreshFlags {
  std::atomic<bool> running{false};
  std::atomic<bool> again{false};
  std::atomic<uint32_t> pass_counter{0};
  std::atomic<bool> demo{false};
  std::atomic<int64_t> last_ack_ms{0};
};
RefreshFlags& refresh_flags();

struct RefreshPass;

// What the pass needs of Claude Code: its sign-in status probe (0 signed in with the
// subscription sign-in, 1 signed in otherwise, 2 signed out; nothing when it gave no answer
// within the budget), its read task, and its step of the pass, which fills Claude Code's
// fields of the snapshot. Claude Code's own module installs them.
struct ClaudeHooks {
  std::function<std::optional<int>(std::chrono::milliseconds budget)> signin_probe;
  std::function<void(std::filesystem::path data_dir)> read_task;
  std::function<void(RefreshPass& pass)> step;
};
void claude_hooks_set(ClaudeHooks hooks);
ClaudeHooks claude_hooks();

// What the extra accounts add to the pass: their step, which runs once the cards are built and
// joins the accounts to the snapshot, and what the refresh command asks of them before its
// pass. The accounts' own module installs them; without them a pass has no accounts.
struct AccountsHooks {
  std::function<void(RefreshPass& pass)> step;
  std::function<void()> refresh;
};
void accounts_hooks_set(AccountsHooks hooks);
AccountsHooks accounts_hooks();

// Runs passes until no further one was requested. A call made while a pass runs asks for
// one more and returns at once.
void sources_refresh();

// Starts sources_refresh on the worker pool without waiting for it.
void sources_refresh_spawn();

// One pass, as sources_refresh runs it.
void refresh_pass_run();

// Runs the 14 detection checks and stores the flags in the detection cache.
DetectionFlags sources_detect();

// A stop request that wakes whoever waits on it.
class StopSignal {
 public:
  void request();
  bool requested() const;
  // Waits up to `period`; true when a stop was requested.
  bool wait_for(std::chrono::milliseconds period);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
};

// The 60-second loop: logs "started", then waits `period` and runs a pass, until a stop is
// requested.
void refresh_loop(std::chrono::milliseconds period, StopSignal& stop);

// Command bodies.
void command_ready();
void command_refresh();
void command_demo_set(bool on);
void command_ack(int64_t at);

}  // namespace tally
