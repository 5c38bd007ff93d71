// What the usual Claude Code and Codex accounts (those in the tools' own folders) are signed
// in as, and whether a read of the usual account should also ask that.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "util/json.h"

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

// An e-mail address from a JSON value of a tool's sign-in answer: a string that, trimmed of white
// space, is shorter than 255 bytes, holds "@" and no white space. Nothing for anything else or no
// value.
std::optional<std::string> email_text_pick(const json* value);

// A plan name from a JSON value: a string that, trimmed, is 1 to 40 bytes long.
std::optional<std::string> plan_text_pick(const json* value);

// Whether a read of a slot's usual account should also ask who it is signed in as, given the
// data folder; the extra accounts install it (they want it while they list an account of the
// same tool). Without one installed the answer is no.
using SigninWanted = std::function<bool(const std::filesystem::path& data_dir)>;
void signin_wanted_set(std::size_t slot, SigninWanted wanted);
bool signin_wanted(std::size_t slot, const std::filesystem::path& data_dir);

}  // namespace tally
