// What a start runs: the argument lists of each tool, the reason a failed run gives, the
// result of one target (with the Codex model retry), and the joined run of several targets
// and extra accounts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "start/wake_run.h"
#include "start/wake_target.h"

namespace tally {

// One prepared extra-account start.
struct AccountRun {
  std::string account;    // the account id
  std::string program;    // the tool's path
  std::string env_name;   // CLAUDE_CONFIG_DIR or CODEX_HOME
  std::string env_value;  // the account's folder
};

// The programs (absent: not found) and prepared accounts of a joined run.
struct WakePlan {
  std::vector<AccountRun> accounts;
  std::optional<std::string> claude;
  std::optional<std::string> codex;
  std::optional<std::string> agy;
};

std::vector<std::string> claude_start_args();
std::vector<std::string> codex_start_args();
std::vector<std::string> codex_retry_args(const std::string& model);
std::vector<std::string> agy_start_args(const std::string& model);

// The failure class of a run's text (lowered A-Z first); nothing when no pattern matches.
std::optional<WakeReason> wake_failure_classify(std::string_view text);

// A run's result, with no model and no account.
TargetResult wake_result_make(WakeTarget target, const WakeRunOutput& output);

// One target: nothing when it is not in the requested mask; notReady without a program;
// otherwise one run (Codex builds its own arguments and may retry with another model).
std::optional<TargetResult> wake_target_run(WakeTarget target, uint8_t requested,
                                            const std::optional<std::string>& program,
                                            const std::vector<std::string>& args);

// The requested targets at once (after the Antigravity model list when one of its targets is
// asked for), in code order; then each account request in turn, notReady when the plan has
// no run for it.
std::vector<TargetResult> wake_targets_run(uint8_t requested, const std::vector<WakeKey>& accounts,
                                           const WakePlan& plan);

}  // namespace tally
