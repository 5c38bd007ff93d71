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

// The most zero bytes a scan reads of one log file. No record holds one, and the tools write
// text, so a log holds none but where a crash left a few blocks unwritten. Holes (ranges a
// sparse file keeps no data for) are passed over unread and cost nothing; where the file
// system cannot tell them, they read as zero bytes, and a file with more than this many (a
// planted one) is read no further: its records up to there count, poll.log says so once per
// file while the program runs, and its source's card shows it until a scan reads the file
// whole. Text bounds nothing: every record of every recent log counts, whatever their volume,
// as text takes as much room on the disk as it takes time to read.
constexpr std::uint64_t kTokenFileZerosMax = std::uint64_t{64} << 20;

// Puts `bytes` in place of kTokenFileZerosMax for the scans that follow (0: the constant
// again); tests make it small enough for a small fixture to pass it.
void token_file_zeros_max_set(std::uint64_t bytes);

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
// its size when it is opened, its holes passed over, and no further than kTokenFileZerosMax
// zero bytes.
void token_log_lines(const std::filesystem::path& root, int64_t cutoff_ms, std::string_view needle,
                     const std::function<void(std::string_view)>& line);

// One tool's totals, and whether a file of its logs was read only in part.
struct TokenScan {
  TokenDays days;
  bool cut = false;
};

// The totals of one tool's log files modified within the 8 days before `now_ms`, with the
// local days of `zone`.
TokenScan token_days_scan(const TokenLogRules& rules, const std::filesystem::path& home,
                          int64_t now_ms, const LocalZone& zone);

// The event payload: [{"date":…,"tokens":…},…] in date order.
std::string token_days_json(const TokenDays& days);

// Scans the logs of every source whose entry has token-log rules, in row order, and emits each
// one's event. The local zone is looked up once, at the start, for every tool's days. Without a
// home folder every event carries the empty array. Blocks while it reads.
void token_history_scan();

// Whether the last scan of source `row`'s logs read a file only in part (kTokenFileZerosMax).
bool token_log_cut(std::size_t row);

// Starts token_history_scan on the blocking pool without waiting for it. While a scan it
// started is waiting or running, it starts none. When it cannot be started, that is written
// to poll.log and the scan waits for its next turn.
void token_history_start();

}  // namespace tally
