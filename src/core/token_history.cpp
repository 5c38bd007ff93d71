#include "core/token_history.h"

#include <simdjson.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/answer_values.h"
#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/events.h"
#include "core/poll_log.h"
#include "core/runtime.h"
#include "core/source_table.h"
#include "core/task_boundary.h"
#include "platform/thread.h"
#include "reports/scrub.h"
#include "util/files.h"
#include "util/flag_clear.h"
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
// Bytes asked of the file per read, and the buffer: a longest line with its "\r\n" always
// fits beside one read.
constexpr std::size_t kReadPiece = 256 * 1024;
constexpr std::size_t kBufferSize = kTokenLineMax + 2 + kReadPiece;

bool utf8_ok(const char* text, std::size_t n) { return simdjson::validate_utf8(text, n); }

// Where a character begins that the end of [text, text + n) may have cut off; n when the
// text ends on a whole character (or on bytes no continuation could mend, which the check of
// the whole line then finds).
std::size_t open_tail(const char* text, std::size_t n) {
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return size > back ? n - back : n;
  }
  return n;
}

// Hands over the lines of [begin, end) that hold the needle, without their endings ("\n" or
// "\r\n"). The range holds whole lines; only the last line of a file may lack its ending.
void needle_lines(const char* begin, const char* end, std::string_view needle, const LineFn& fn) {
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
    if (has_ending && text_end > line_begin && text_end[-1] == '\r') --text_end;
    const auto size = static_cast<std::size_t>(text_end - line_begin);
    if (size <= kTokenLineMax) fn(std::string_view(line_begin, size));
  }
}

// Hands over the lines of [begin, end) that hold the needle, up to the first one that is not
// UTF-8; false when there is such a line. The range holds whole lines, the last one ended.
bool checked_lines(const char* begin, const char* end, std::string_view needle, const LineFn& fn) {
  if (utf8_ok(begin, static_cast<std::size_t>(end - begin))) {
    needle_lines(begin, end, needle, fn);
    return true;
  }
  // Line by line up to the broken one: the lines before it still count.
  for (const char* line = begin; line < end;) {
    const auto* nl =
        static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    if (!utf8_ok(line, static_cast<std::size_t>(nl - line))) return false;
    needle_lines(line, nl + 1, needle, fn);
    line = nl + 1;
  }
  return false;
}

// Cuts the bytes of one log file into lines through the first kBufferSize bytes of `buffer`, and
// hands over those that hold the needle. A line too long to read is dropped piece by piece as it
// arrives; its text is still checked to be UTF-8. Zero bytes read are counted: no record holds
// one, and past `zeros_max` of them the file is taken for a planted one and read no further.
class LineCutter {
 public:
  LineCutter(std::string_view needle, const LineFn& fn, std::vector<char>& buffer,
             std::uint64_t zeros_max)
      : needle_(needle), fn_(fn), b_(buffer.data()), zeros_left_(zeros_max) {}

  // Takes `count` bytes read from the file's offset; false when the file ends before they are
  // all there (it shrank, or a read failed), ends at a line that is not UTF-8, or is cut.
  bool take(FileReader& file, std::uint64_t count) {
    while (count > 0 && !stopped_) {
      const long n = file.read(b_ + end_, std::min<std::uint64_t>(kBufferSize - end_, count));
      if (n <= 0) {
        if (n < 0) stopped_ = true;
        return false;
      }
      // Up to the zero byte past the budget, when there is one.
      const std::size_t kept = within_zeros(b_ + end_, static_cast<std::size_t>(n));
      end_ += kept;
      count -= static_cast<std::uint64_t>(n);
      if (!cut() || cut_) stopped_ = true;
    }
    return !stopped_;
  }

  // Whether the file was read no further for its zero bytes.
  bool was_cut() const { return cut_; }

  // Zero bytes where a hole is: the line they fall in holds no record and is dropped. False
  // when the file ends here: the text before them ends inside a character.
  bool zeros() {
    if (stopped_) return false;
    // Dropping, only a character cut off at the end waits; else the open line goes.
    if (!dropping_ && !utf8_ok(b_ + start_, end_ - start_)) stopped_ = true;
    if (dropping_ && start_ != end_) stopped_ = true;
    dropping_ = true;
    start_ = end_ = 0;
    return !stopped_;
  }

  // The end of the part read: its last line, when that has no ending.
  void finish() {
    if (stopped_ || dropping_ || start_ == end_) return;
    if (utf8_ok(b_ + start_, end_ - start_)) needle_lines(b_ + start_, b_ + end_, needle_, fn_);
  }

 private:
  // How many of the `n` bytes at `text` come before the zero byte past the budget (all of them
  // when there is none); they use up the budget.
  std::size_t within_zeros(const char* text, std::size_t n) {
    const char* end = text + n;
    // Text holds no zero byte, so the search seldom stops; a run of them is counted at once.
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(
                                     at, 0, static_cast<std::size_t>(end - at)))) != nullptr;) {
      const char* run = at;
      while (run < end && *run == '\0') ++run;
      const auto zeros = static_cast<std::uint64_t>(run - at);
      if (zeros > zeros_left_) {
        cut_ = true;
        return static_cast<std::size_t>(at - text) + static_cast<std::size_t>(zeros_left_);
      }
      zeros_left_ -= zeros;
      at = run;
    }
    return n;
  }

  // Checks the dropped bytes up to `upto`, but for a character cut off at its end, which is
  // checked with the next piece; false when they are not UTF-8.
  bool drop(std::size_t upto) {
    const std::size_t whole = start_ + open_tail(b_ + start_, upto - start_);
    if (!utf8_ok(b_ + start_, whole - start_)) return false;
    start_ = whole;
    return true;
  }

  // Hands over the whole lines of the bytes read and keeps the open one; false when the file
  // ends at a line that is not UTF-8.
  bool cut() {
    char* b = b_;
    if (dropping_) {
      const auto* nl = static_cast<const char*>(std::memchr(b + start_, '\n', end_ - start_));
      if (nl == nullptr) {
        if (!drop(end_)) return false;
      } else {
        const auto upto = static_cast<std::size_t>(nl - b);
        if (!utf8_ok(b + start_, upto - start_)) return false;
        dropping_ = false;
        start_ = upto + 1;
      }
    }
    if (!dropping_) {
      const auto* last = static_cast<const char*>(::memrchr(b + start_, '\n', end_ - start_));
      if (last != nullptr) {
        const std::size_t whole = static_cast<std::size_t>(last - b) + 1;
        if (!checked_lines(b + start_, b + whole, needle_, fn_)) return false;
        start_ = whole;
      }
      // The open line: longer than any that is read once it passes the cap by more than a
      // "\r" that may still end it.
      if (end_ - start_ > kTokenLineMax + 1) {
        dropping_ = true;
        if (!drop(end_)) return false;
      }
    }
    std::memmove(b, b + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    return true;
  }

  std::string_view needle_;
  const LineFn& fn_;
  char* b_;
  std::size_t start_ = 0;     // the first byte not yet handled
  std::size_t end_ = 0;       // the end of the bytes read
  std::uint64_t zeros_left_;  // the zero bytes the file may still hold
  bool dropping_ = false;     // within a line that is too long or holds zero bytes of a hole
  bool stopped_ = false;      // the file ended: nothing more is handed over
  bool cut_ = false;          // it ended for its zero bytes
};

std::mutex g_file_zeros_mutex;
std::uint64_t g_file_zeros_max = kTokenFileZerosMax;

// Per source, whether its last scan left part of a log file unread.
std::array<std::atomic<bool>, kSourceCount> g_logs_cut{};

std::uint64_t file_zeros_max() {
  std::lock_guard lock(g_file_zeros_mutex);
  return g_file_zeros_max;
}

// Whether poll.log has not yet been told about `what` while the program runs. Only damaged
// or planted files are cut, so the set stays small.
bool cut_news(const std::string& what) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  return told.insert(what).second;
}

// Hands the lines of an open file to `lines`, up to its size when opened, its holes passed over.
void data_lines(FileReader& file, LineCutter& lines) {
  std::uint64_t at = 0;
  for (auto s = file.data_from(at); s; s = file.data_from(at)) {
    if (s->first > at && !lines.zeros()) return;
    if (!lines.take(file, s->second - s->first)) return lines.finish();
    at = s->second;
  }
  if (at < file.size() && !lines.zeros()) return;
  lines.finish();
}

// Reads one log file's lines; true when it held more than `zeros_max` zero bytes and what
// follows them was left unread.
bool file_lines(const fs::path& path, std::string_view needle, const LineFn& fn,
                std::vector<char>& buffer, std::uint64_t zeros_max) {
  FileReader file;
  if (!file.open(path)) return false;
  LineCutter lines(needle, fn, buffer, zeros_max);
  data_lines(file, lines);
  if (!lines.was_cut()) return false;
  if (cut_news(path.string())) {
    poll_log_append("token-history read no further than " + std::to_string(zeros_max) +
                    " zero bytes into " + std::to_string(file.size()) +
                    " bytes, the rest passed over: " + text_scrub(path.string()));
  }
  return true;
}

int64_t mtime_ns(const struct stat& st) {
  return sat_add(sat_mul(static_cast<int64_t>(st.st_mtim.tv_sec), int64_t{1'000'000'000}),
                 static_cast<int64_t>(st.st_mtim.tv_nsec));
}

// "%Y-%m-%d" of a civil date; years outside 0000 to 9999 carry their sign.
std::string date_text(const CivilDate& d) {
  char out[48];
  const char* sign = d.year < 0 ? "-" : d.year > 9999 ? "+" : "";
  const long long year = d.year < 0 ? -static_cast<long long>(d.year) : d.year;
  std::snprintf(out, sizeof out, "%s%04lld-%02u-%02u", sign, year, d.month, d.day);
  return out;
}

// The day a record counts for, kept as a number while the scan runs: the local day number of
// a date-time, or the ten bytes of a timestamp that is not one. Texts are made once, when the
// totals are handed over.
struct DayKey {
  int64_t day = 0;
  std::array<char, 10> text{};
  bool is_text = false;
  bool operator==(const DayKey&) const = default;
};

// Local wall times of instants in the zone the scan took at its start, with the offset of the
// last second asked remembered: a log's records come in runs within the same second.
class WallClock {
 public:
  explicit WallClock(const LocalZone& zone) : zone_(zone) {}

  std::optional<int64_t> wall_of(int64_t unix_ms) {
    const int64_t secs = floor_div(unix_ms, 1000);
    if (!known_ || secs != secs_) {
      // The same instant LocalZone::wall_of reads the offset at.
      const auto wall = zone_.wall_of(sat_mul(secs, int64_t{1000}));
      if (!wall) return std::nullopt;
      offset_ms_ = *wall - secs * 1000;
      secs_ = secs;
      known_ = true;
    }
    int64_t wall = 0;
    if (__builtin_add_overflow(unix_ms, offset_ms_, &wall)) return std::nullopt;
    return wall;
  }

 private:
  const LocalZone& zone_;
  bool known_ = false;
  int64_t secs_ = 0;
  int64_t offset_ms_ = 0;
};

std::optional<DayKey> day_key_of(std::string_view timestamp, WallClock& clock) {
  if (const auto ms = rfc3339_parse(timestamp)) {
    const auto wall = clock.wall_of(f64_to_int_sat<int64_t>(*ms));
    if (!wall) return std::nullopt;
    return DayKey{.day = floor_div(*wall, kMsPerDay)};
  }
  // The eleventh byte must begin a character (or the text end there).
  if (timestamp.size() >= 10 &&
      (timestamp.size() == 10 || (static_cast<unsigned char>(timestamp[10]) & 0xC0) != 0x80)) {
    DayKey key{.is_text = true};
    std::memcpy(key.text.data(), timestamp.data(), 10);
    return key;
  }
  return std::nullopt;
}

std::string day_text(const DayKey& key) {
  if (key.is_text) return std::string(key.text.data(), key.text.size());
  return date_text(civil_from_days(key.day));
}

// Tokens per day while scanning: a log holds few days, so a short list searched from the last
// day added beats a map keyed by text.
class DayTotals {
 public:
  void add(const DayKey& key, uint64_t tokens) {
    if (last_ >= days_.size() || !(days_[last_].first == key)) {
      last_ = 0;
      while (last_ < days_.size() && !(days_[last_].first == key)) ++last_;
      if (last_ == days_.size()) days_.emplace_back(key, 0);
    }
    days_[last_].second = sat_add(days_[last_].second, tokens);
  }
  void add_to(TokenDays& out) const {
    for (const auto& [key, tokens] : days_) {
      uint64_t& total = out[day_text(key)];
      total = sat_add(total, tokens);
    }
  }

 private:
  std::vector<std::pair<DayKey, uint64_t>> days_;
  std::size_t last_ = 0;
};

// What the scan takes from one log record; the texts point into the parsed line and live as
// long as it does.
struct Record {
  bool counts = false;  // the record has the rules' gate member
  std::optional<std::string_view> timestamp;
  std::string_view id;  // empty when the rules name no id or the record has none
  uint64_t tokens = 0;  // counts that are not whole numbers from 0 up add nothing
};

// The records as simdjson reads them: it checks the whole line as fast as the disk cache
// hands it over, which the scan needs, since it reads every recent log in full.
using DomValue = simdjson::simdjson_result<simdjson::dom::element>;

DomValue member_of(DomValue value, const std::vector<std::string>& path) {
  for (const std::string& key : path) value = value[key];
  return value;
}

uint64_t count_of(DomValue value) {
  uint64_t n = 0;
  return value.get_uint64().get(n) == simdjson::SUCCESS ? n : 0;
}

std::optional<std::string_view> text_of(DomValue value) {
  std::string_view t;
  if (value.get_string().get(t) != simdjson::SUCCESS) return std::nullopt;
  return t;
}

Record record_of(simdjson::dom::element doc, const TokenLogRules& rules) {
  const DomValue top(std::move(doc));
  Record r;
  const DomValue gate = member_of(top, rules.gate);
  r.counts = gate.error() == simdjson::SUCCESS;
  if (!r.counts) return r;
  r.timestamp = text_of(member_of(top, rules.timestamp));
  if (!rules.id.empty()) r.id = text_of(member_of(top, rules.id)).value_or("");
  for (const auto& path : rules.counted)
    r.tokens = sat_add(r.tokens, count_of(member_of(gate, path)));
  return r;
}

// The same through util/json, for the lines simdjson turns down for a number it cannot hold
// (a whole number past 64 bits); they are valid JSON and count like any other line.
const json* member_of(const json* value, const std::vector<std::string>& path) {
  for (const std::string& key : path) value = at(value, key);
  return value;
}

uint64_t count_of(const json* value) {
  return value != nullptr && value->is_number_unsigned() ? value->get<uint64_t>() : 0;
}

std::optional<std::string_view> text_of(const json* value) {
  const std::string* t = text(value);
  return t != nullptr ? std::optional<std::string_view>(*t) : std::nullopt;
}

Record record_of(const json& doc, const TokenLogRules& rules) {
  Record r;
  const json* gate = member_of(&doc, rules.gate);
  r.counts = gate != nullptr;
  if (!r.counts) return r;
  r.timestamp = text_of(member_of(&doc, rules.timestamp));
  if (!rules.id.empty()) r.id = text_of(member_of(&doc, rules.id)).value_or("");
  for (const auto& path : rules.counted)
    r.tokens = sat_add(r.tokens, count_of(member_of(gate, path)));
  return r;
}

// The first size the parser is made for; it grows to a longer line's size when one comes.
constexpr std::size_t kParserFirstCapacity = 64 * 1024;

// Reads log lines into records and hands each to `use` while its texts live; nothing for a
// line that is not JSON. A line must be followed by SIMDJSON_PADDING bytes it may read. One
// per scanning thread: it keeps its buffers from line to line.
class RecordReader {
 public:
  RecordReader() {
    // Nested no deeper than any JSON the program takes from outside.
    if (parser_.allocate(kParserFirstCapacity, kJsonDepthLimit) != simdjson::SUCCESS) {
      parser_ = simdjson::dom::parser(0);  // every line then fails to parse
    }
  }

  template <typename Map, typename Use>
  void read(std::string_view line, Map map, Use use) {
    simdjson::dom::element doc;
    const auto error = parser_.parse(line.data(), line.size(), false).get(doc);
    if (error == simdjson::SUCCESS) return use(map(doc));
    if (error != simdjson::NUMBER_ERROR) return;
    const auto value = json_parse(line);
    if (value) use(map(*value));
  }

 private:
  simdjson::dom::parser parser_{kTokenLineMax};
};

// The ids of one tool's records, each kept once per scan with the one record that counts
// for it: the first with a day in the earliest file, in the walk's order, that holds the id.
// Files are read side by side, so a later file may offer an id first; an earlier file then
// takes it over. One thread reads each file in order, so a file's first record with the id is
// the first it offers.
//
// An id is kept as 64 bits of its SipHash under a key drawn for the scan, not as its text, so
// each costs one fixed entry of 16 bytes and one or two slots of 4, however long it is and
// however many records and files repeat it. Two ids count as one only when those bits agree:
// with ten million ids in a scan, about once in three hundred thousand scans, and no log can
// be made to do so, as the key is new each scan. The ids are spread over shards by their hash,
// each with its own lock, so threads seldom wait for one another. Entries are kept in blocks
// that are filled in turn and never moved, so a shard never holds a copy of them while it
// grows.
class IdTable {
 public:
  IdTable() {
    if (sodium_init() >= 0) crypto_shorthash_keygen(key_.data());
  }

  void offer(std::string_view id, uint32_t file, const DayKey& day, uint64_t tokens) {
    uint64_t hash = 0;
    crypto_shorthash(reinterpret_cast<unsigned char*>(&hash),
                     reinterpret_cast<const unsigned char*>(id.data()), id.size(), key_.data());
    Shard& shard = shards_[hash >> (64 - kShardBits)];
    std::lock_guard lock(shard.mutex);
    if (Entry* e = shard.find(hash)) {
      if (file < shard.record(*e).file) shard.keep(*e, {file, shard.day_index(day), tokens});
      return;
    }
    shard.add(hash, {file, shard.day_index(day), tokens});
  }

  // Adds every id's counted record to `totals`.
  void add_to(DayTotals& totals) const {
    for (const Shard& shard : shards_) {
      for (std::size_t n = 0; n < shard.count; ++n) {
        const Kept r = shard.record(shard.entry(n));
        totals.add(shard.days[r.day], r.tokens);
      }
    }
  }

 private:
  static constexpr int kShardBits = 4;
  static constexpr std::size_t kFirstSlots = 256;
  static constexpr std::size_t kEntryBlockBits = 10;  // 1024 entries, 16 KiB
  static constexpr std::size_t kEntryBlock = std::size_t{1} << kEntryBlockBits;
  // What an entry holds in place: a file index below 2^24, a day index below 255 and tokens
  // below 2^32, as a user's logs have them. A record past one of these is held whole in the
  // shard's `wide` map, and its entry says so.
  static constexpr uint32_t kDayBits = 8;
  static constexpr uint32_t kWide = ~uint32_t{0};

  struct Kept {
    uint32_t file;  // the index, in the walk's order, of the file the record is from
    uint32_t day;   // the index of the record's day in the shard's days
    uint64_t tokens;
  };
  struct Entry {
    uint64_t hash;    // the id's hash (its top bits chose the shard)
    uint32_t tokens;  // the record's tokens, unless `where` is kWide
    uint32_t where;   // file index << kDayBits | day index, or kWide
  };
  static_assert(sizeof(Entry) == 16);

  // Open addressing over the entries: a slot holds an entry's index plus one, 0 when free,
  // and is probed on from the hash's own slot. At most half the slots are taken.
  struct Shard {
    std::mutex mutex;
    std::vector<uint32_t> slots;
    std::vector<std::unique_ptr<Entry[]>> entries;  // blocks of kEntryBlock
    std::size_t count = 0;                          // entries in use
    std::unordered_map<uint64_t, Kept> wide;        // by hash: the records held whole
    std::vector<DayKey> days;                       // the days the entries count for
    std::size_t last_day = 0;                       // the day found last

    Entry& entry(std::size_t n) const {
      return entries[n >> kEntryBlockBits][n & (kEntryBlock - 1)];
    }
    Kept record(const Entry& e) const {
      if (e.where == kWide) return wide.at(e.hash);
      return {e.where >> kDayBits, e.where & ((1u << kDayBits) - 1), e.tokens};
    }
    void keep(Entry& e, const Kept& r) {
      const bool fits = r.file < (kWide >> kDayBits) && r.day < (1u << kDayBits) - 1 &&
                        r.tokens <= std::numeric_limits<uint32_t>::max();
      if (e.where == kWide) wide.erase(e.hash);
      if (!fits) {
        wide[e.hash] = r;
        e.where = kWide;
        return;
      }
      e.where = r.file << kDayBits | r.day;
      e.tokens = static_cast<uint32_t>(r.tokens);
    }
    Entry* find(uint64_t hash) {
      if (slots.empty()) return nullptr;
      const std::size_t mask = slots.size() - 1;
      for (std::size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
        Entry& e = entry(slots[i] - 1);
        if (e.hash == hash) return &e;
      }
      return nullptr;
    }
    // A log names few days: searched from the one found last.
    uint32_t day_index(const DayKey& day) {
      if (last_day >= days.size() || !(days[last_day] == day)) {
        last_day = 0;
        while (last_day < days.size() && !(days[last_day] == day)) ++last_day;
        if (last_day == days.size()) days.push_back(day);
      }
      return static_cast<uint32_t>(last_day);
    }
    void add(uint64_t hash, const Kept& r) {
      if ((count + 1) * 2 > slots.size()) {
        slots.assign(std::max(kFirstSlots, slots.size() * 2), 0);
        for (std::size_t n = 0; n < count; ++n) place(entry(n).hash, n);
      }
      if ((count & (kEntryBlock - 1)) == 0) {
        entries.push_back(std::make_unique_for_overwrite<Entry[]>(kEntryBlock));
      }
      Entry& e = entry(count);
      e = Entry{hash, 0, 0};
      keep(e, r);
      place(hash, count);
      ++count;
    }
    void place(uint64_t hash, std::size_t index) {
      const std::size_t mask = slots.size() - 1;
      std::size_t i = hash & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<uint32_t>(index + 1);
    }
  };

  std::array<unsigned char, crypto_shorthash_KEYBYTES> key_{};
  std::array<Shard, std::size_t{1} << kShardBits> shards_;
};

// One scanning thread's state.
struct ScanWorker {
  explicit ScanWorker(const LocalZone& zone) : clock(zone) {}

  RecordReader reader;
  WallClock clock;
  DayTotals totals;
  // The reads' kBufferSize bytes, then the padding simdjson may read past a line's end: the
  // lines lie in the buffer and are parsed where they are, not copied.
  std::vector<char> buffer = std::vector<char>(kBufferSize + simdjson::SIMDJSON_PADDING);
};

// One record of file `file` under the tool's rules: counted at once without an id, else
// offered to the table, which counts each id once across the tool's files.
void line_add(ScanWorker& w, std::string_view line, const TokenLogRules& rules, IdTable& ids,
              uint32_t file) {
  w.reader.read(
      line, [&](const auto& doc) { return record_of(doc, rules); },
      [&](const Record& r) {
        if (!r.counts || !r.timestamp) return;
        const auto day = day_key_of(*r.timestamp, w.clock);
        if (!day) return;
        if (r.id.empty()) return w.totals.add(*day, r.tokens);
        ids.offer(r.id, file, *day, r.tokens);
      });
}

// The recent log files under `root` in the walk's order: at any depth, links followed, each
// folder once.
std::vector<fs::path> log_files(const fs::path& root, int64_t cutoff_ms) {
  std::vector<fs::path> files;
  const int64_t cutoff_ns = sat_mul(cutoff_ms, int64_t{1'000'000});
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return files;
  // Folders are entered once each, so a link back to an ancestor cannot keep the walk going.
  std::set<std::pair<dev_t, ino_t>> entered{{st.st_dev, st.st_ino}};
  std::vector<fs::path> folders{root};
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
      files.push_back(path);
    }
  }
  return files;
}

// The most threads a scan reads files with, the calling one included.
constexpr unsigned kScanThreadsMax = 8;

// Calls `read(worker, index)` once for every index below `count`, spread over the calling
// thread and helpers from the blocking pool, each with a worker state of its own; returns
// when every call has ended. Helpers that cannot be started leave their share to the others;
// a helper that starts late finds nothing left and ends. The first exception a call throws
// stops the calls not yet begun and is thrown here once the others have ended.
void files_spread(std::size_t count, const LocalZone& zone,
                  const std::function<void(ScanWorker&, std::size_t)>& read) {
  struct Shared {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    int busy = 0;  // helpers within their loop
    std::exception_ptr failure;
    std::size_t count = 0;
    const LocalZone* zone = nullptr;
    const std::function<void(ScanWorker&, std::size_t)>* read = nullptr;
  };
  auto shared = std::make_shared<Shared>();
  shared->count = count;
  shared->zone = &zone;
  shared->read = &read;
  // The loop every thread runs. A helper that comes after the last index was taken touches
  // nothing but the shared counters, which it keeps alive.
  auto work = [](Shared& s) {
    try {
      std::optional<ScanWorker> worker;
      for (std::size_t i; (i = s.next.fetch_add(1)) < s.count;) {
        if (!worker) worker.emplace(*s.zone);
        (*s.read)(*worker, i);
      }
    } catch (...) {
      std::lock_guard lock(s.mutex);
      if (!s.failure) s.failure = std::current_exception();
      s.next = s.count;
    }
  };
  // Threads beyond the processors the scan may run on only take turns and each keep buffers.
  const unsigned cores = platform::cores_usable();
  const auto helpers =
      std::min<std::size_t>(std::min(cores, kScanThreadsMax) - 1, count > 0 ? count - 1 : 0);
  for (std::size_t h = 0; h < helpers; ++h) {
    try {
      blocking_pool().post([shared, work] {
        {
          std::lock_guard lock(shared->mutex);
          if (shared->next.load() >= shared->count) return;
          ++shared->busy;
        }
        work(*shared);
        std::lock_guard lock(shared->mutex);
        if (--shared->busy == 0) shared->idle.notify_all();
      });
    } catch (const std::system_error&) {
      break;  // the threads already going and this one share the files
    }
  }
  work(*shared);
  std::unique_lock lock(shared->mutex);
  shared->idle.wait(lock, [&] { return shared->busy == 0; });
  if (shared->failure) std::rethrow_exception(shared->failure);
}

}  // namespace

std::optional<std::string> token_day_key(const std::string* timestamp) {
  return token_day_key(timestamp, LocalZone::current());
}

std::optional<std::string> token_day_key(const std::string* timestamp, const LocalZone& zone) {
  if (timestamp == nullptr) return std::nullopt;
  WallClock clock(zone);
  const auto key = day_key_of(*timestamp, clock);
  if (!key) return std::nullopt;
  return day_text(*key);
}

void token_file_zeros_max_set(std::uint64_t bytes) {
  std::lock_guard lock(g_file_zeros_mutex);
  g_file_zeros_max = bytes > 0 ? bytes : kTokenFileZerosMax;
}

void token_log_lines(const fs::path& root, int64_t cutoff_ms, std::string_view needle,
                     const LineFn& line) {
  std::vector<char> buffer(kBufferSize);
  const std::uint64_t zeros_max = file_zeros_max();
  for (const fs::path& file : log_files(root, cutoff_ms)) {
    file_lines(file, needle, line, buffer, zeros_max);
  }
}

TokenScan token_days_scan(const TokenLogRules& rules, const fs::path& home, int64_t now_ms,
                          const LocalZone& zone) {
  const int64_t cutoff = sat_sub(now_ms, kRecentMs);
  const std::vector<fs::path> files = log_files(home / rules.folder, cutoff);
  const std::uint64_t zeros_max = file_zeros_max();
  // Files are read side by side; each thread sums what counts wherever it is read, and the
  // records with ids go to the table, which settles which of them count.
  IdTable ids;
  std::mutex totals_mutex;
  TokenScan scan;
  files_spread(files.size(), zone, [&](ScanWorker& w, std::size_t i) {
    const bool cut = file_lines(
        files[i], rules.needle,
        [&](std::string_view line) { line_add(w, line, rules, ids, static_cast<uint32_t>(i)); },
        w.buffer, zeros_max);
    // Each file's share goes in as soon as it is read, so a thread's totals stay short.
    std::lock_guard lock(totals_mutex);
    w.totals.add_to(scan.days);
    w.totals = DayTotals();
    scan.cut = scan.cut || cut;
  });
  DayTotals counted;
  ids.add_to(counted);
  counted.add_to(scan.days);
  return scan;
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
  // Every tool's days in the zone of the scan's start: a zone changed since counts from the
  // next scan on.
  const LocalZone zone = LocalZone::current();
  for (std::size_t row = 0; row < kSourceCount; ++row) {
    const auto rules = source_entry_get(row, &SourceEntry::token_log);
    if (!rules) continue;
    const TokenScan scan = home ? token_days_scan(*rules, *home, now, zone) : TokenScan{};
    g_logs_cut[row] = scan.cut;
    event_emit(rules->event,
               token_days_json(scan.days));  // nobody to tell is no failure of the scan
  }
}

bool token_log_cut(std::size_t row) { return row < kSourceCount && g_logs_cut[row].load(); }

void token_history_start() {
  // Set from the post until the scan's job is gone, run or dropped unrun by a stopped pool:
  // a pass finds it set while a scan waits or runs, and starts none.
  static std::atomic<bool> scan_pending{false};
  if (scan_pending.exchange(true)) return;
  const auto clear = std::make_shared<FlagClear>(scan_pending);
  task_run_logged("token-history",
                  [&clear] { blocking_pool().post([clear] { token_history_scan(); }); });
}

}  // namespace tally
