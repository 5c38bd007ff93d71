/*
 * Filters, builds and counts error reports, then hands each record's JSON text to the sender.
 * error_report_submit copies the context and runs error_report_record on a new thread; the crash
 * path calls error_report_record directly with a lock limit. A report must pass, in order, the
 * data folder, expected-message and switch checks, then, under g_record_mutex, the run's
 * fingerprint set and the day's counter. The sender is started only after that lock is let go.
 */
#include "reports/error_report.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/thread.h"
#include "reports/scrub.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/home_dir.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace tally {

namespace {

// A case-insensitive match anywhere in the message ends a report as kExpected, but only when the
// request sets check_expected.
constexpr std::string_view kExpectedErrors =
    R"re((?i)not installed|not running|not signed in|not logged in|authentication required|log ?in required|sign ?in required|unauthori[sz]ed|timed? ?out|timeout|connect failed|could not reach|error sending request|error trying to connect|failed to fetch|network|dns error|failed to lookup address|getaddrinfo|nodename nor servname|offline|connection (?:refused|reset|closed|aborted)|broken pipe|unreachable|no route to host|ntfy|cancell?ed|the program is ending|codex closed|usage limit|rate limit|limit reached|out of credits|fallback platforms .* were found in the response|was not found in the response .platforms. object|os error (?:4|32|50|51|54|60|61|64|65|10050|10051|10053|10054|10060|10061|10065|11001|11004)\b)re";
constexpr std::string_view kStackLine = R"re(^[^\s@]*@\S+:\d+:\d+$)re";
constexpr std::string_view kDigits = R"re(\d+)re";

constexpr std::size_t kMessageLimit = 500;
constexpr std::size_t kStackLimit = 4000;
constexpr std::size_t kStackLines = 15;
// Compared with the stored count before adding one, so at most 20 reports pass in one day.
constexpr uint64_t kDailyCap = 20;

constexpr const char* kCounterFile = "error-reports.json";
constexpr const char* kPendingFile = "error-report-pending.json";

// Guards the duplicate test, the counter file, the fingerprint list and the pending file
// together, so two reports at once can neither both pass the duplicate test nor push the
// day's count past the cap.
std::timed_mutex g_record_mutex;
// Reports submitted whose record is not made yet, for the tests' wait.
std::mutex g_in_flight_mutex;
std::condition_variable g_in_flight_done;
int g_in_flight = 0;  // guarded by g_in_flight_mutex

void in_flight_add(int n) noexcept {
  {
    std::lock_guard lock(g_in_flight_mutex);
    g_in_flight += n;
  }
  g_in_flight_done.notify_all();
}

// Guarded by g_record_mutex and kept for the whole run, so a sent fingerprint blocks that report
// until the process ends.
std::set<std::string>& seen_fingerprints() {
  static std::set<std::string> seen;
  return seen;
}

// Lines split at "\n"; a "\r" right before a "\n" belongs to the break.
std::vector<std::string_view> split_lines(std::string_view text) {
  // Always yields at least one element: empty text gives one empty line, and a trailing break
  // gives a final empty line. Example: "a\r\nb\n" gives "a", "b", "".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    std::size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
}

std::string stack_lines_select(std::string_view stack) {
  const Regex* frame = regex_cached(kStackLine);
  std::string out;
  std::size_t kept = 0;
  for (std::string_view raw : split_lines(stack)) {
    std::string line = trim_white_space(raw);
    // A trimmed line is kept when it begins with "at ", as panic_hook writes it, or matches the
    // frame pattern; without that regex only the first kind passes.
    bool keep = line.rfind("at ", 0) == 0 || (frame != nullptr && frame->search(line));
    if (!keep) continue;
    if (kept > 0) out += '\n';
    out += line;
    // Stops after 15 kept lines, joined by single "\n" with no trailing break.
    if (++kept == kStackLines) break;
  }
  return out;
}

bool message_is_expected(std::string_view message) {
  const Regex* expected = regex_cached(kExpectedErrors);
  return expected != nullptr && expected->search(message);
}

std::string fingerprint_make(const std::string& kind, const std::string& message,
                             const std::string& stack) {
  std::string digitless = message;
  if (const Regex* digits = regex_cached(kDigits)) {
    // Without the regex the digits stay. Example: "row 12 of 340" becomes "row # of #".
    if (auto replaced = digits->replace_all(message, "#")) digitless = std::move(*replaced);
  }
  // Only the stack's first line is used, with its digits kept: kind "panic", message "row # of #"
  // and stack "at a.cpp:7:2" give "panic|row # of #|at a.cpp:7:2".
  std::string first_line = stack.empty() ? std::string() : std::string(split_lines(stack)[0]);
  return kind + "|" + digitless + "|" + first_line;
}

uint64_t count_of_today(const std::filesystem::path& file, const std::string& today) {
  auto counter = json_file_read(file);
  if (!counter || !counter->is_object()) return 0;
  auto day = counter->find("day");
  auto count = counter->find("count");
  // A counter from another day, or one without a string day, reads as zero, so the count restarts
  // each day.
  if (day == counter->end() || !day->is_string() || day->get<std::string>() != today) return 0;
  if (count == counter->end() || !count->is_number_integer()) return 0;
  if (count->is_number_unsigned()) return count->get<uint64_t>();
  int64_t signed_count = count->get<int64_t>();
  return signed_count < 0 ? 0 : static_cast<uint64_t>(signed_count);
}

}  // namespace

void error_report_submit(std::string_view kind, std::string_view message, std::string_view stack,
                         std::optional<std::string_view> where) {
  try {
    auto request = std::make_shared<ErrorReportRequest>();
    {
      auto guard = error_context_lock();
      request->context = *guard;
    }
    if (!request->context.data_dir) return;
    request->today = today_ymd_text();
    request->kind = std::string(kind);
    request->message = std::string(message);
    request->stack = std::string(stack);
    if (where) request->where = std::string(*where);
    request->check_expected = true;
    request->write_pending = false;
    request->uploader = error_report_thread_body;
    // The record's files (the switch in the settings, the day's count) are read and written on
    // a thread of the report's own, which then hands it to the sender: the caller may be the
    // main thread, which never waits for the disk. Without a thread the report is dropped, as
    // it could not be sent either.
    in_flight_add(1);
    // The lambda holds a share of the request, so the request outlives this function.
    const bool started = platform::thread_start([request] {
      try {
        platform::thread_name_set("errreport");
        error_report_record(*request);
      } catch (...) {
        // A report never fails towards its caller.
      }
      in_flight_add(-1);
    });
    // When thread_start reports failure, the count is taken back here.
    if (!started) in_flight_add(-1);
  } catch (...) {
    // A report never fails towards its caller.
  }
}

ReportResult error_report_record(const ErrorReportRequest& request) {
  ReportResult result;
  const ErrorReportContext& context = request.context;
  if (!context.data_dir) return result;
  const std::filesystem::path& dir = *context.data_dir;

  // Every text is made valid UTF-8 first, so neither matching nor writing JSON can fail.
  const std::string message = utf8_decode_lossy(request.message);
  if (request.check_expected && message_is_expected(message)) {
    result.end = ReportEnd::kExpected;
    return result;
  }
  // Read anew for every report, so a changed switch holds from the next one.
  ReportSettings settings = report_settings_of(dir);
  if (!settings.reports_on) {
    result.end = ReportEnd::kSwitchedOff;
    return result;
  }

  ScrubContext scrub;
  scrub.mask_values = std::move(settings.mask_values);
  scrub.home = home_dir_get().value_or("");
  scrub.user_name = user_name_get();
  ScrubContext scrub_message = scrub;
  scrub_message.message_mode = true;

  std::string record_message = text_truncate_ellipsis(
      error_text_scrub(trim_white_space(message), scrub_message), kMessageLimit);
  if (record_message.empty()) record_message = "(no message)";
  std::string record_stack = utf8_first(
      error_text_scrub(stack_lines_select(utf8_decode_lossy(request.stack)), scrub), kStackLimit);
  // Only ASCII letters, digits and . : _ - survive, so "bad kind!" becomes "badkind".
  std::string kind = text_keep_safe_chars(request.kind, 40);
  if (kind.empty()) kind = "unknown";

  json context_member = {{"edition", "direct"}};
  if (request.where) {
    std::string where = text_keep_safe_chars(*request.where, 40);
    if (!where.empty()) context_member["where"] = where;
  }
  // A json object keeps its members in byte order of the keys, as the record needs.
  json record;
  record["arch"] = utf8_first(utf8_decode_lossy(context.arch), 16);
  record["context"] = std::move(context_member);
  record["kind"] = kind;
  record["lang"] = utf8_first(utf8_decode_lossy(context.lang), 16);
  record["message"] = record_message;
  record["os"] = utf8_first(utf8_decode_lossy(context.os), 60);
  record["product"] = "tallymere";
  record["stack"] = record_stack;
  record["version"] = utf8_first(utf8_decode_lossy(context.version), 30);

  // Made from the scrubbed, truncated texts, so reports that differ only beyond the limits or in
  // masked values count as duplicates.
  const std::string fingerprint = fingerprint_make(kind, record_message, record_stack);
  std::string text;
  std::optional<std::filesystem::path> pending;
  {
    std::unique_lock lock(g_record_mutex, std::defer_lock);
    // With a lock limit, a timeout ends the report as kBusy; otherwise the lock is waited for
    // without bound.
    if (request.lock_limit) {
      if (!lock.try_lock_for(*request.lock_limit)) {
        result.end = ReportEnd::kBusy;
        return result;
      }
    } else {
      lock.lock();
    }
    if (seen_fingerprints().count(fingerprint) != 0) {
      result.end = ReportEnd::kDuplicate;
      return result;
    }
    const std::filesystem::path counter_file = dir / kCounterFile;
    uint64_t count = count_of_today(counter_file, request.today);
    if (count >= kDailyCap) {
      result.end = ReportEnd::kDailyCap;
      return result;
    }
    // Written by hand, count before day: a stored count of 4 becomes {"count":5,"day":...}.
    std::string counter = "{\"count\":" + std::to_string(count + 1) + ",\"day\":";
    json_write_string(counter, request.today);
    counter += "}";
    file_write_atomic(counter_file, counter);  // a failed write does not stop the report
    // Remembered before any upload, so a report whose upload later fails is not tried again in
    // this run.
    seen_fingerprints().insert(fingerprint);

    text = json_dump(record);
    if (request.write_pending) {
      pending = dir / kPendingFile;
      // The sender removes this file after a successful upload; otherwise errreport_init resends
      // it on the next start.
      file_write_atomic(*pending, text);
    }
  }
  result.end = ReportEnd::kHandedOff;
  result.hand_off =
      error_report_thread_spawn(std::move(text), request.uploader, request.wait_limit, pending);
  return result;
}

bool error_reports_enabled(const std::filesystem::path& data_dir) {
  return report_settings_of(data_dir).reports_on;
}

std::optional<json> json_file_read(const std::filesystem::path& path) {
  auto bytes = file_read(path);
  if (!bytes || !utf8_valid(*bytes)) return std::nullopt;
  return json_parse(strip_boms(*bytes));
}

std::string today_ymd_text() {
  using namespace std::chrono;
  // Clamped to years 1970..9999 so the date always has four digits.
  constexpr int64_t kLastDay = 2932896;  // 9999-12-31
  // Dividing by the milliseconds in a day gives days since the epoch, e.g. 90,000,000 ms is day 1;
  // earlier times clamp to day 0.
  int64_t day_number = std::min<int64_t>(clock()->wall_ms() / 86400000, kLastDay);
  if (day_number < 0) day_number = 0;
  year_month_day date{sys_days{days{day_number}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buf;
}

std::string text_truncate_ellipsis(std::string_view text, std::size_t n) {
  // Counts characters, not bytes: with n 3, "abcdef" becomes "ab" plus the ellipsis.
  if (utf8_count(text) <= n) return std::string(text);
  if (n == 0) return {};
  return utf8_first(text, n - 1) + "\xE2\x80\xA6";
}

std::string text_keep_safe_chars(std::string_view text, std::size_t n) {
  std::string out;
  for (char c : text) {
    // Stops at n bytes; only ASCII is kept, so bytes and characters agree.
    if (out.size() >= n) break;
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '.' || c == ':' || c == '_' || c == '-';
    if (safe) out += c;
  }
  return out;
}

bool error_reports_settled(std::chrono::milliseconds limit) {
  std::unique_lock lock(g_in_flight_mutex);
  // Gives the predicate's value at return, so a count that reached zero right at the limit still
  // reads true.
  return g_in_flight_done.wait_for(lock, limit, [] { return g_in_flight == 0; });
}

void seen_fingerprints_clear() {
  std::lock_guard lock(g_record_mutex);
  seen_fingerprints().clear();
}

}  // namespace tally
