#include "core/token_history.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/answer_values.h"
#include "core/app_paths.h"
#include "core/events.h"
#include "core/runtime.h"
#include "core/task_boundary.h"
#include "util/files.h"
#include "util/home_dir.h"
#include "util/json.h"
#include "util/json_access.h"
#include "util/local_time.h"
#include "util/saturate.h"

namespace tally {

namespace {

namespace fs = std::filesystem;

using LineFn = std::function<void(std::string_view)>;

// Files modified this long before the scan are left alone: their lines are old news.
constexpr int64_t kRecentMs = int64_t{8} * 86400 * 1000;
constexpr int64_t kMsPerDay = int64_t{86400} * 1000;
// Bytes asked of the file per read, and the buffer: a longest line with its "\r\n" always
// fits beside one read.
constexpr std::size_t kReadPiece = 256 * 1024;
constexpr std::size_t kBufferSize = kTokenLineMax + 2 + kReadPiece;

// Where the UTF-8 of a text stops being valid: `at` is the size when all of it is; `cut`
// tells a character that is merely cut off by the end of the text from a wrong one.
struct Utf8Stop {
  std::size_t at;
  bool cut;
};

Utf8Stop utf8_stop(const char* text, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < n) {
    // Log text is mostly ASCII: sixteen bytes at a time while it lasts.
    while (i + 16 <= n) {
      uint64_t a, b;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      if (((a | b) & 0x8080808080808080ull) != 0) break;
      i += 16;
    }
    while (i < n && p[i] < 0x80) ++i;
    if (i >= n) break;
    const unsigned char c = p[i];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
      return {i, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= n) return {i, true};
      const unsigned char d = p[i + k];
      if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return {i, false};
    }
    i += len;
  }
  return {n, false};
}

// Hands over the lines of [begin, end) that hold the needle. The range holds whole lines;
// `ended` tells whether its last one has its line ending.
void needle_lines(const char* begin, const char* end, bool ended, std::string_view needle,
                  const LineFn& fn) {
  const char* at = begin;
  while (at < end) {
    const auto* hit = static_cast<const char*>(
        ::memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size()));
    if (hit == nullptr) return;
    const auto* before =
        static_cast<const char*>(::memrchr(at, '\n', static_cast<std::size_t>(hit - at)));
    const char* line_begin = before != nullptr ? before + 1 : at;
    const auto* line_end =
        static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
    const bool has_ending = line_end != nullptr;
    if (!has_ending) line_end = end;
    at = line_end + 1;
    const char* text_end = line_end;
    if ((has_ending || ended) && text_end > line_begin && text_end[-1] == '\r') --text_end;
    const auto size = static_cast<std::size_t>(text_end - line_begin);
    if (size <= kTokenLineMax) fn(std::string_view(line_begin, size));
  }
}

// Reads one log file line by line through `buffer` (kBufferSize bytes). A line too long to
// read is dropped piece by piece as it arrives; its text is still checked to be UTF-8.
void file_lines(const fs::path& path, std::string_view needle, const LineFn& fn,
                std::vector<char>& buffer) {
  FileReader file;
  if (!file.open(path)) return;
  char* b = buffer.data();
  std::size_t start = 0;  // the first byte not yet handled
  std::size_t end = 0;    // the end of the bytes read
  bool dropping = false;  // within a line that is too long
  for (;;) {
    const long n = file.read(b + end, kBufferSize - end);
    if (n < 0) return;
    if (n == 0) {
      // A last line without an ending.
      if (dropping || start == end) return;
      if (utf8_stop(b + start, end - start).at != end - start) return;
      needle_lines(b + start, b + end, false, needle, fn);
      return;
    }
    end += static_cast<std::size_t>(n);
    if (dropping) {
      const auto* nl = static_cast<const char*>(std::memchr(b + start, '\n', end - start));
      const std::size_t upto = nl != nullptr ? static_cast<std::size_t>(nl - b) : end;
      const Utf8Stop stop = utf8_stop(b + start, upto - start);
      if (stop.at != upto - start) {
        if (nl != nullptr || !stop.cut) return;
        start += stop.at;  // the cut character is checked with the next piece
      } else {
        start = upto;
      }
      if (nl != nullptr) {
        dropping = false;
        start = upto + 1;
      }
    }
    if (!dropping) {
      const auto* last = static_cast<const char*>(::memrchr(b + start, '\n', end - start));
      if (last != nullptr) {
        const std::size_t whole = static_cast<std::size_t>(last - b) + 1;
        const Utf8Stop stop = utf8_stop(b + start, whole - start);
        if (stop.at != whole - start) {
          // The lines before the one that is not UTF-8 still count; the file ends there.
          const auto* line_before = static_cast<const char*>(::memrchr(b + start, '\n', stop.at));
          if (line_before != nullptr) needle_lines(b + start, line_before + 1, true, needle, fn);
          return;
        }
        needle_lines(b + start, b + whole, true, needle, fn);
        start = whole;
      }
      // The open line: longer than any that is read once it passes the cap by more than a
      // "\r" that may still end it.
      if (end - start > kTokenLineMax + 1) {
        dropping = true;
        const Utf8Stop stop = utf8_stop(b + start, end - start);
        if (stop.at != end - start) {
          if (!stop.cut) return;
          start += stop.at;
        } else {
          start = end;
        }
      }
    }
    std::memmove(b, b + start, end - start);
    end -= start;
    start = 0;
  }
}

int64_t mtime_ns(const struct stat& st) {
  return sat_add(sat_mul(static_cast<int64_t>(st.st_mtim.tv_sec), int64_t{1'000'000'000}),
                 static_cast<int64_t>(st.st_mtim.tv_nsec));
}

// A token count of a log record: a whole number from 0 up; anything else counts 0.
uint64_t count_of(const json* value) {
  return value != nullptr && value->is_number_unsigned() ? value->get<uint64_t>() : 0;
}

void day_add(TokenDays& days, const std::string& day, uint64_t tokens) {
  uint64_t& total = days[day];
  total = sat_add(total, tokens);
}

// One assistant record of Claude Code: message.usage, counted once per message id.
void claude_line_add(std::string_view line, TokenDays& days,
                     std::unordered_set<std::string>& seen_ids) {
  const auto record = json_parse(line);
  if (!record) return;
  const json* usage = at(*record, {"message", "usage"});
  if (usage == nullptr) return;
  const auto day = token_day_key(text(at(&*record, "timestamp")));
  if (!day) return;
  const std::string* id = text(at(*record, {"message", "id"}));
  if (id != nullptr && !id->empty() && !seen_ids.insert(*id).second) return;
  uint64_t tokens = 0;
  for (std::string_view key : {"input_tokens", "output_tokens", "cache_creation_input_tokens"}) {
    tokens = sat_add(tokens, count_of(at(usage, key)));
  }
  day_add(days, *day, tokens);
}

// One token_count event of Codex: the tokens of its last turn.
void codex_line_add(std::string_view line, TokenDays& days) {
  const auto record = json_parse(line);
  if (!record) return;
  const auto day = token_day_key(text(at(&*record, "timestamp")));
  if (!day) return;
  day_add(days, *day,
          count_of(at(*record, {"payload", "info", "last_token_usage", "total_tokens"})));
}

// "%Y-%m-%d" of a civil date; years outside 0000 to 9999 carry their sign.
std::string date_text(const CivilDate& d) {
  char out[48];
  const char* sign = d.year < 0 ? "-" : d.year > 9999 ? "+" : "";
  const long long year = d.year < 0 ? -static_cast<long long>(d.year) : d.year;
  std::snprintf(out, sizeof out, "%s%04lld-%02u-%02u", sign, year, d.month, d.day);
  return out;
}

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::optional<std::string> token_day_key(const std::string* timestamp) {
  if (timestamp == nullptr) return std::nullopt;
  if (const auto ms = rfc3339_parse(*timestamp)) {
    const auto wall = local_wall_of(f64_to_int_sat<int64_t>(*ms));
    if (!wall) return std::nullopt;
    return date_text(civil_from_days(floor_div(*wall, kMsPerDay)));
  }
  const std::string& t = *timestamp;
  // The eleventh byte must begin a character (or the text end there).
  if (t.size() >= 10 && (t.size() == 10 || (static_cast<unsigned char>(t[10]) & 0xC0) != 0x80)) {
    return t.substr(0, 10);
  }
  return std::nullopt;
}

void token_log_lines(const fs::path& root, int64_t cutoff_ms, std::string_view needle,
                     const LineFn& line) {
  const int64_t cutoff_ns = sat_mul(cutoff_ms, int64_t{1'000'000});
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // Folders are entered once each, so a link back to an ancestor cannot keep the walk going.
  std::set<std::pair<dev_t, ino_t>> entered{{st.st_dev, st.st_ino}};
  std::vector<fs::path> folders{root};
  std::vector<char> buffer(kBufferSize);
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const fs::path& path = it->path();
      if (::stat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (entered.insert({st.st_dev, st.st_ino}).second) folders.push_back(path);
        continue;
      }
      if (path.extension() != ".jsonl" || mtime_ns(st) < cutoff_ns) continue;
      file_lines(path, needle, line, buffer);
    }
  }
}

TokenDays token_days_scan(TokenLog log, const fs::path& home, int64_t now_ms) {
  TokenDays days;
  const int64_t cutoff = sat_sub(now_ms, kRecentMs);
  if (log == TokenLog::claude) {
    std::unordered_set<std::string> seen_ids;
    token_log_lines(home / ".claude" / "projects", cutoff, "\"usage\"",
                    [&](std::string_view line) { claude_line_add(line, days, seen_ids); });
  } else {
    token_log_lines(home / ".codex" / "sessions", cutoff, "\"token_count\"",
                    [&](std::string_view line) { codex_line_add(line, days); });
  }
  return days;
}

std::string token_days_json(const TokenDays& days) {
  std::string out = "[";
  for (const auto& [day, tokens] : days) {
    if (out.size() > 1) out += ',';
    JsonObjectWriter w(out);
    w.string("date", day);
    w.raw("tokens", std::to_string(tokens));
  }
  out += ']';
  return out;
}

void token_history_scan() {
  const auto home = home_dir_get();
  const int64_t now = now_ms();
  for (auto [log, event] :
       {std::pair{TokenLog::claude, "claude-tokens"}, std::pair{TokenLog::codex, "codex-tokens"}}) {
    const TokenDays days = home ? token_days_scan(log, *home, now) : TokenDays{};
    event_emit(event, token_days_json(days));  // nobody to tell is no failure of the scan
  }
}

void token_history_start() {
  task_run_logged("token-history", [] { blocking_pool().post(token_history_scan); });
}

}  // namespace tally
