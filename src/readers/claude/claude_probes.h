// The two runs of Claude Code's command-line tool: its sign-in status (`claude auth status`,
// which prints JSON) and its usage screen (`claude -p /usage`, whose JSON answer carries the
// screen as text). Both run the tool with a cleaned environment in the temporary folder, and
// both end it together with everything it started when their time is up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "readers/claude/claude_usage_parse.h"
#include "run/child_env.h"
#include "run/default_signins.h"
#include "util/json.h"

namespace tally {

// The reads of extra accounts point the tool at an account's folder with CLAUDE_CONFIG_DIR;
// the usual account passes no value.
inline EnvPair claude_default_pair() { return EnvPair{"CLAUDE_CONFIG_DIR", std::nullopt}; }

// The authMethod of the web-subscription sign-in.
inline constexpr std::string_view kWebSigninMethod = "claude.ai";

inline constexpr std::chrono::milliseconds kClaudeUsageDeadline{180000};

struct AuthStatus {
  uint8_t status = 2;  // 0 signed in with the web subscription, 1 signed in otherwise, 2 out
  std::optional<std::string> email;
  std::optional<std::string> plan;
};

// Reads what `claude auth status` printed; nothing when it is not a JSON object with a
// boolean loggedIn.
std::optional<AuthStatus> auth_status_parse(std::string_view out);

// Runs `claude auth status` and reads its answer; nothing when the tool is not found, cannot
// be run, or has not answered within the time-out (counted from the call, so a caller is never
// held longer; the tool and its process group are then killed).
std::optional<AuthStatus> claude_auth_status_probe(const EnvPair& pair,
                                                   std::chrono::milliseconds timeout);

// The process id of the usage probe's last child (0 when none was started or the system gave
// none). Never cleared, so it may name a process that has ended.
std::atomic<uint32_t>& claude_probe_pid();

// Runs `claude -p /usage --output-format json --no-session-persistence` and reads the usage
// screen. Errors: "Claude Code is not installed", the system's text of a failed start or
// wait, "Claude Code timed out" (the tool and its process group are killed at the deadline),
// and those of claude_usage_answer_parse. Callers hold the command-line permit around it.
Outcome claude_usage_probe(const EnvPair& pair,
                           std::chrono::milliseconds deadline = kClaudeUsageDeadline);

}  // namespace tally
