// Per-day token totals from the log files that tools keep under the home folder, read by the
// rules their sources' entries hold (`SourceEntry::token_log`). The scan runs on the blocking
// pool every sixtieth refresh pass and hands each tool's totals to the pages as its event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/local_time.h"

namespace tally {

// The longest log line that is read; longer ones are passed over without being kept.
constexpr std::size_t kTokenLineMax = 524288;

// The most bytes a scan reads of one log file. A real log holds a few megabytes; a file
// larger than this (a damaged or planted one, perhaps sparse and terabytes long) is read
// this far, its line cut there is dropped, and the rest is passed over with one line in
// poll.log, once per file while the program runs.
constexpr std::uint64_t kTokenFileBytesMax = std::uint64_t{256} << 20;

// The most bytes a scan reads of one tool's logs. Eight days of a busy user's logs come to a
// few hundred megabytes; this leaves them more than twice that, and keeps a tree of many
// large files (each within kTokenFileBytesMax) to a few seconds of reading per scan. The
// smallest files get their bytes first, each file its whole size while an equal share of
// what is left allows: real logs are read whole beside a few huge files, which split the
// rest and are read in part (the line cut there dropped). The shares depend only on the
// sizes, so an unchanged tree is read alike in every scan; a scan past its budget writes one
// line in poll.log, once per tool while the program runs.
constexpr std::uint64_t kTokenScanBytesMax = std::uint64_t{1} << 30;

// The two budgets as the scan uses them; tests make them smaller, the program keeps these.
struct TokenReadBudgets {
  std::uint64_t file = kTokenFileBytesMax;
  std::uint64_t scan = kTokenScanBytesMax;
};
void token_read_budgets_set(TokenReadBudgets budgets);

// The day a log record counts for, as "%Y-%m-%d": the local calendar day of an RFC 3339
// date-time; else the first ten bytes of a text at least that long, when they end on a
// whole character; else nothing (also for no text).
std::optional<std::string> token_day_key(const std::string* timestamp);
// The same with the local days of `zone`.
std::optional<std::string> token_day_key(const std::string* timestamp, const LocalZone& zone);

// Tokens per day text; the order of the texts is date order. Sums stop at the largest value.
using TokenDays = std::map<std::string, uint64_t>;

// One tool's logs as its source's install describes them. A member path is a list of object
// keys from the record's top.
struct TokenLogRules {
  std::string event;                   // the event the totals go out as
  std::filesystem::path folder;        // the logs' folder under the home folder
  std::string needle;                  // lines without this text hold no record and are passed over
  std::vector<std::string> gate;       // a record counts only with this member; empty: every one
  std::vector<std::string> timestamp;  // the record's time, a text
  // The record's id, a text: records with the same non-empty id count once across the tool's
  // files, the first in the walk's order; empty path: every record counts.
  std::vector<std::string> id;
  std::vector<std::vector<std::string>> counted;  // summed; paths from the gate's member
};

// Calls `line` with every line that holds `needle` in the ".jsonl" files under `root` (at any
// depth, links followed, each folder once) last modified at or after `cutoff_ms`. Lines lose
// their ending; lines longer than kTokenLineMax are passed over. Text that is not UTF-8 ends
// its file there; a file or folder that cannot be read is passed over. A file is read up to
// its size when the walk found it and the byte budgets above.
void token_log_lines(const std::filesystem::path& root, int64_t cutoff_ms, std::string_view needle,
                     const std::function<void(std::string_view)>& line);

// The totals of one tool's log files modified within the 8 days before `now_ms`, with the
// local days of `zone`.
TokenDays token_days_scan(const TokenLogRules& rules, const std::filesystem::path& home,
                          int64_t now_ms, const LocalZone& zone);

// The event payload: [{"date":…,"tokens":…},…] in date order.
std::string token_days_json(const TokenDays& days);

// Scans the logs of every source whose entry has token-log rules, in row order, and emits each
// one's event. The local zone is looked up once, at the start, for every tool's days. Without a
// home folder every event carries the empty array. Blocks while it reads.
void token_history_scan();

// Starts token_history_scan on the blocking pool without waiting for it. While a scan it
// started is waiting or running, it starts none. When it cannot be started, that is written
// to poll.log and the scan waits for its next turn.
void token_history_start();

}  // namespace tally
