// Claude Code's usage screen: the answer of `claude -p /usage --output-format json` turned
// into the ClaudeUsage object, with reset times read in the local time zone.
//
// ClaudeUsage holds up to three members, each only when a usage line supplied it, keys in
// byte order:
//   fiveHour:  {"resets_at": Unix seconds or null, "used_percentage": float}
//   models:    [{"name": label, "resets_at": ..., "used_percentage": ...}, ...] in line order
//   sevenDay:  {"resets_at": ..., "used_percentage": ...}
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/outcome.h"

namespace tally {

// A reset time as the usage lines write it ("3pm", "9:30am", "Jan 3, 9:00am",
// "Oct 9, 2026 at 2pm"), read against the local now (a wall time in milliseconds, see
// local_wall_of): the next such moment, in Unix seconds. Nothing when it cannot be read or does not
// exist.
std::optional<int64_t> claude_reset_time_parse(std::string_view text, int64_t local_now_ms);

// The usage lines of a usage screen's text as ClaudeUsage, read at the wall-clock instant
// now_ms; nothing when no line was found (or a percentage could not be read).
std::optional<json> claude_usage_lines_parse(std::string_view text, int64_t now_ms);

// Why a usage text holds no usage line: "not signed in" or "no limits".
std::string claude_usage_text_classify(std::string_view text);

// The tool's standard output and how it ended, as the usage probe collected it.
struct UsageRun {
  std::string_view out;       // the bytes kept
  std::size_t out_total = 0;  // every byte it printed (kept or not)
  int32_t exit_code = 0;      // a tool ended by a signal counts as minus that signal
};

// The whole reading of one answer: the JSON wrapper, its "result" text, the usage lines and
// the errors "unreadable answer ({empty|not JSON}, exit {code}, {n} bytes)", "not signed in"
// and "no limits".
Outcome claude_usage_answer_parse(const UsageRun& run, int64_t now_ms);

}  // namespace tally
