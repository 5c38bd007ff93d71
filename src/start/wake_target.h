// The words of starting an assistant's 5-hour window early: what can be started (a plain
// target, or one tied to an extra account), how one start went, and the compact JSON in which
// results go to poll.log, the Auto-Starter's state file and the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tally {

// A start target; its bit in a target mask is 1 << its code.
enum class WakeTarget : uint8_t {
  claudeCode = 0,
  codex = 1,
  antigravityGemini = 2,
  antigravityClaude = 3,
};
inline constexpr WakeTarget kWakeTargets[] = {WakeTarget::claudeCode, WakeTarget::codex,
                                              WakeTarget::antigravityGemini,
                                              WakeTarget::antigravityClaude};

constexpr uint8_t wake_target_bit(WakeTarget target) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(target));
}

enum class WakeOutcome : uint8_t {
  ok = 0,        // the tool exited with code 0
  exit = 1,      // it exited with another code, or without one
  timeout = 2,   // the deadline passed; the tool's process group was killed
  notReady = 3,  // nothing ran: no program, or the account was not prepared
  noStart = 4,   // the process did not start, or waiting for it failed
};

enum class WakeReason : uint8_t {
  modelUnsupported = 0,
  signedOut = 1,
  limit = 2,
  network = 3,
};

// The result of one start; the members in their written order.
struct TargetResult {
  WakeTarget target = WakeTarget::claudeCode;
  WakeOutcome outcome = WakeOutcome::notReady;
  std::optional<int32_t> code{};  // only on `exit`: the exit code, or -1 when there was none
  std::optional<WakeReason> reason{};
  std::optional<std::string> model{};    // the Codex model a retry used
  std::optional<std::string> account{};  // the extra account of an account start
  bool operator==(const TargetResult&) const = default;
};

// One of the four words exactly (case-sensitive, nothing trimmed).
std::optional<WakeTarget> wake_target_parse(std::string_view text);
std::string_view wake_target_word(WakeTarget target);
// Appends the target's word as a JSON string.
void wake_target_name(WakeTarget target, std::string& out);

// An account target "<target>@<account id>": the target is claudeCode or codex, the id one
// that account_id_parse takes and that belongs to the same tool (claudeCode@claude-2,
// codex@codex-3). The text is split at its first "@".
struct WakeKey {
  std::string account{};
  WakeTarget target = WakeTarget::claudeCode;
  bool operator==(const WakeKey&) const = default;
};
std::optional<WakeKey> wake_key_parse(std::string_view text);
// "<target>@<account id>".
std::string wake_key_text(const WakeKey& key);

std::string_view wake_outcome_text(WakeOutcome outcome);
std::string_view wake_reason_text(WakeReason reason);
json wake_outcome_json(WakeOutcome outcome);
json wake_reason_json(WakeReason reason);
std::optional<WakeOutcome> wake_outcome_parse(std::string_view text);
std::optional<WakeReason> wake_reason_parse(std::string_view text);

// Compact JSON of a result list: each record's present members in their declared order,
// absent ones left out ({"target":"codex","outcome":"exit","code":1,"reason":"limit"}).
std::string wake_results_json(const std::vector<TargetResult>& results);
void wake_result_write(const TargetResult& result, std::string& out);

}  // namespace tally
