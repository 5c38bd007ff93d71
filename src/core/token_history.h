// Per-day token totals from the log files that Claude Code and Codex keep under the home
// folder. The scan runs on the blocking pool every sixtieth refresh pass and hands its totals
// to the pages as the `claude-tokens` and `codex-tokens` events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

// The longest log line that is read; longer ones are passed over without being kept.
constexpr std::size_t kTokenLineMax = 524288;

// The day a log record counts for, as "%Y-%m-%d": the local calendar day of an RFC 3339
// date-time; else the first ten bytes of a text at least that long, when they end on a
// whole character; else nothing (also for no text).
std::optional<std::string> token_day_key(const std::string* timestamp);

// Tokens per day text; the order of the texts is date order. Sums stop at the largest value.
using TokenDays = std::map<std::string, uint64_t>;

// Whose logs a scan reads: Claude Code's "~/.claude/projects" or Codex's "~/.codex/sessions".
enum class TokenLog { claude, codex };

// Calls `line` with every line that holds `needle` in the ".jsonl" files under `root` (at any
// depth, links followed, each folder once) last modified at or after `cutoff_ms`. Lines lose
// their ending; lines longer than kTokenLineMax are passed over. Text that is not UTF-8 ends
// its file there; a file or folder that cannot be read is passed over.
void token_log_lines(const std::filesystem::path& root, int64_t cutoff_ms, std::string_view needle,
                     const std::function<void(std::string_view)>& line);

// The totals of one tool's log files modified within the 8 days before `now_ms`.
TokenDays token_days_scan(TokenLog log, const std::filesystem::path& home, int64_t now_ms);

// The event payload: [{"date":…,"tokens":…},…] in date order.
std::string token_days_json(const TokenDays& days);

// Scans Claude Code's logs and emits `claude-tokens`, then Codex's and emits `codex-tokens`.
// Without a home folder both carry the empty array. Blocks while it reads.
void token_history_scan();

// Starts token_history_scan on the blocking pool without waiting for it. When it cannot be
// started, that is written to poll.log and the scan waits for its next turn.
void token_history_start();

}  // namespace tally
