// The entry for error reports: decides in a fixed order whether a report goes out
// (expected errors, the user's switch, once per run, 20 a day), builds its record and
// hands the record's text to the sender.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "reports/error_context.h"
#include "reports/report_sender.h"
#include "util/json.h"

namespace tally {

struct ErrorReportRequest {
  ErrorReportContext context;  // a copy taken under the context lock
  std::string today;           // today_ymd_text(), taken once per report
  std::string kind;
  std::string message;
  std::string stack;
  std::optional<std::string> where;
  bool check_expected = true;  // an expected error is not reported
  bool write_pending = false;  // keep the text in error-report-pending.json until sent
  std::optional<std::chrono::milliseconds> wait_limit;  // how long to wait for the sender
  ReportUploader uploader;
  // The crash path sets this: the report's own locks are tried for at most this long,
  // so a lock held by the crashed thread cannot hang the end of the process.
  std::optional<std::chrono::milliseconds> lock_limit;
};

// Which step ended a report.
enum class ReportEnd {
  kNoDataDir,    // before set-up
  kExpected,     // an expected error
  kSwitchedOff,  // the user switched reports off
  kDuplicate,    // already sent in this run
  kDailyCap,     // 20 reports already today
  kBusy,         // the report's lock could not be had in time (crash path only)
  kHandedOff,    // given to the sender; see hand_off
};

struct ReportResult {
  ReportEnd end = ReportEnd::kNoDataDir;
  HandOff hand_off = HandOff::kNotStarted;
};

// Hands one report on; never fails and never waits for a file or the network: the record is
// made, counted and sent on a thread of its own. Callable anywhere, the main thread included.
void error_report_submit(std::string_view kind, std::string_view message, std::string_view stack,
                         std::optional<std::string_view> where = std::nullopt);

ReportResult error_report_record(const ErrorReportRequest& request);

// False only when settings.json of the folder holds an object whose errorReports is false.
bool error_reports_enabled(const std::filesystem::path& data_dir);

// The file as one JSON value (a leading byte-order mark is allowed); nothing when it is
// missing, unreadable, not UTF-8 or not JSON.
std::optional<json> json_file_read(const std::filesystem::path& path);

// Today's date in UTC as "YYYY-MM-DD".
std::string today_ymd_text();

// At most n characters; a longer text keeps n - 1 and ends with "…".
std::string text_truncate_ellipsis(std::string_view text, std::size_t n);

// The ASCII letters, digits, ".", ":", "_" and "-" of the text, in order, at most n.
std::string text_keep_safe_chars(std::string_view text, std::size_t n);

// Waits until every report submitted so far is counted or dropped, its upload aside; false
// when that took longer than the limit (tests only).
bool error_reports_settled(std::chrono::milliseconds limit = std::chrono::seconds(10));

// Forgets the reports sent in this run (tests only).
void seen_fingerprints_clear();

}  // namespace tally
