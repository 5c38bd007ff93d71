// What the usual Claude Code and Codex accounts (those in the tools' own folders) are signed
// in as, and whether extra accounts are read at all.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace tally {

struct SigninRecord {
  std::optional<std::string> email;
  std::optional<std::string> plan;
  std::chrono::steady_clock::time_point checked_at;  // the clock seam's monotonic time
};

inline constexpr std::size_t kSigninClaude = 0;
inline constexpr std::size_t kSigninCodex = 1;

// Slot 0 Claude Code, slot 1 Codex; nothing while a slot was never checked. A filled slot is
// only ever replaced, never emptied again.
using DefaultSignins = std::array<std::optional<SigninRecord>, 2>;

// The records with their lock held for the guard's life; hold it only to copy in or out,
// never across a child process or a wait.
class DefaultSigninsLock {
 public:
  DefaultSigninsLock();
  DefaultSignins& records() { return records_; }
  std::optional<SigninRecord>& operator[](std::size_t slot) { return records_[slot]; }

 private:
  std::unique_lock<std::mutex> lock_;
  DefaultSignins& records_;
};

DefaultSigninsLock default_signins_lock();

// Extra accounts are read: true at every start.
std::atomic<bool>& accounts_enabled_flag();

}  // namespace tally
