#include "core/history_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "util/json.h"
#include "util/utf8.h"

namespace tally {

namespace {

// The fixed parts of a line as the page writes a point: {"at":N,"id":"ID","left":N}.
constexpr std::string_view kPointHead = "{\"at\":";
constexpr std::string_view kPointIdSep = ",\"id\":\"";
constexpr std::string_view kPointLeftSep = "\",\"left\":";
// The most digits of a whole number the compact form takes: every such number is a double.
constexpr std::ptrdiff_t kCompactDigitsMax = 15;

bool history_fixed_at(const char* at, const char* end, std::string_view fixed) {
  return end - at >= static_cast<std::ptrdiff_t>(fixed.size()) &&
         std::memcmp(at, fixed.data(), fixed.size()) == 0;
}

// The whole number at `at` as JSON writes it ("0" or no leading zero), at most
// kCompactDigitsMax digits; `at` is put after it.
bool history_whole_at(const char*& at, const char* end, double& value) {
  const char* from = at;
  std::uint64_t n = 0;
  while (at < end && *at >= '0' && *at <= '9' && at - from <= kCompactDigitsMax) {
    n = n * 10 + static_cast<std::uint64_t>(*at - '0');
    ++at;
  }
  const std::ptrdiff_t digits = at - from;
  if (digits == 0 || digits > kCompactDigitsMax || (digits > 1 && *from == '0')) return false;
  value = static_cast<double>(n);
  return true;
}

// JSON's blanks but the line feed, which never is inside a line.
bool history_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether the line can be a JSON object: "{" and "}" at its ends, blanks aside. Any other line
// is no point, and is dropped without the JSON parser, whose failures are slow: a file of junk
// lines would cost seconds.
bool history_may_be_object(std::string_view text) {
  std::size_t i = 0;
  std::size_t j = text.size() - 1;
  while (i < j && history_blank(text[i])) ++i;
  while (j > i && history_blank(text[j])) --j;
  return i < j && text[i] == '{' && text[j] == '}';
}

// The line as the page's wire handed it on: each maximal invalid subpart of UTF-8 and each NUL
// as U+FFFD.
std::string history_line_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    i += utf8_decode_at(bytes, i, c);
    utf8_append(out, c == 0 ? char32_t{0xFFFD} : c);
  }
  return out;
}

// A finite JSON number as a double.
bool history_finite(const json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return std::isfinite(out);
}

// Whether a line holds nothing but blanks.
bool history_blank_line(std::string_view text) {
  for (const char c : text) {
    if (!history_blank(c)) return false;
  }
  return true;
}

// Whether the text is a point's line as the page writes one ({"at":N,"id":"ID","left":N}),
// cut short before its "}": what an append torn by a crash or a power cut leaves at the file's
// end. Numbers are taken by the characters JavaScript writes them with, the id as a JSON
// string of any bytes, cut anywhere (inside an escape too).
bool history_point_cut(std::string_view text) {
  std::size_t i = 0;
  // The fixed part at i, or the text's end within it.
  const auto fixed = [&](std::string_view part) {
    const std::size_t n = std::min(part.size(), text.size() - i);
    if (text.compare(i, n, part.substr(0, n)) != 0) return false;
    i += n;
    return true;
  };
  const auto number = [&] {
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' ||
                               text[i] == 'e' || text[i] == '+' || text[i] == '-')) {
      ++i;
    }
  };
  if (!fixed(kPointHead)) return false;
  number();
  if (!fixed(kPointIdSep)) return false;
  while (i < text.size() && text[i] != '"') {
    if (static_cast<unsigned char>(text[i]) < 0x20) return false;
    i += text[i] == '\\' ? 2 : 1;
  }
  if (i >= text.size()) return true;
  if (!fixed(kPointLeftSep)) return false;
  number();
  return i == text.size();
}

}  // namespace

std::optional<HistoryPointRecord> history_point_of(const json& record) {
  double at = 0;
  double left = 0;
  if (!record.is_object() || !history_finite(record.value("at", json()), at) ||
      std::fabs(at) > kHistoryTimeMax || !history_finite(record.value("left", json()), left) ||
      left < 0 || left > 100) {
    return std::nullopt;
  }
  const auto id = record.find("id");
  if (id == record.end() || !id->is_string()) return std::nullopt;
  // Adding zero turns a minus zero into zero, as the file will hold it.
  return HistoryPointRecord{at + 0.0, id->get_ref<const std::string&>(), left + 0.0};
}

void history_point_write(std::string& out, double at, std::string_view id, double left) {
  out += kPointHead;
  js_number_write(at, out);
  // An id of printable ASCII without a quote or a backslash is written as it is, as JSON
  // writes it; any other goes through the JSON writer.
  const bool plain = std::all_of(
      id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
  if (plain) {
    out += kPointIdSep;
    out += id;
    out += kPointLeftSep;
  } else {
    out += ",\"id\":";
    json_write_string(out, id);
    out += ",\"left\":";
  }
  js_number_write(left, out);
  out += '}';
}

void js_number_write(double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  // A whole number that a double holds exactly is its digits (a point's time, nearly always).
  if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
    char digits[24];
    const auto made =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value));
    out.append(digits, made.ptr);
    return;
  }
  const DecimalDigits split = decimal_digits(value);
  if (split.negative) out += '-';
  const std::string& digits = split.digits;
  const int exp10 = split.exp10;
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;  // the decimal point stands after n digits
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += n - 1 >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(n - 1));
  }
}

HistoryFileReader::HistoryFileReader(double now, HistorySink& sink)
    : now_(now), cut_(now - kHistoryKeepMs), ahead_(now + kHistoryAheadMs), sink_(sink) {}

void HistoryFileReader::newest_from(std::string_view end, bool from_start) {
  if (!from_start) {
    const std::size_t lf = end.find('\n');
    end = lf == std::string_view::npos ? std::string_view() : end.substr(lf + 1);
  }
  double newest = -HUGE_VAL;
  while (!end.empty()) {
    const std::size_t lf = end.find('\n');
    const std::string_view text = end.substr(0, lf);
    end = lf == std::string_view::npos ? std::string_view() : end.substr(lf + 1);
    if (text.empty()) continue;
    double at = 0;
    Compact compact;
    if (compact_at(text.data(), text.data() + text.size(), compact) &&
        compact.next == text.data() + text.size()) {
      // A level past 100 makes no point, as point() has it.
      if (compact.left > 100) continue;
      at = compact.at;
    } else if (text.size() <= kPointLineMax && history_may_be_object(text)) {
      const auto parsed = json_parse(history_line_text(text));
      const auto p = parsed ? history_point_of(*parsed) : std::nullopt;
      if (!p) continue;
      at = p->at;
    } else {
      continue;
    }
    if (at <= ahead_) newest = std::max(newest, at);
  }
  // With no point there the cut stays where the constructor put it.
  if (newest != -HUGE_VAL) cut_ = std::min(now_, newest) - kHistoryKeepMs;
}

// Reads the line that starts at `from` when it is exactly what the page writes for a point of
// whole numbers, up to and with its "}", without the JSON parser and without copying: a history
// holds about a million lines. False for any other line, which then takes the slow way.
// Nothing it takes spans a line feed.
bool HistoryFileReader::compact_at(const char* from, const char* end, Compact& out) {
  if (!history_fixed_at(from, end, kPointHead)) return false;
  const char* at = from + kPointHead.size();
  if (!history_whole_at(at, end, out.at) || !history_fixed_at(at, end, kPointIdSep)) return false;
  const char* id = at + kPointIdSep.size();
  // Ids that JSON writes as they are: printable ASCII without the quote and the backslash; a
  // line that runs on past the longest a point can be is no point.
  at = id;
  while (at < end && *at >= 0x20 && *at <= 0x7e && *at != '"' && *at != '\\') {
    if (at - from >= static_cast<std::ptrdiff_t>(kPointLineMax)) return false;
    ++at;
  }
  if (!history_fixed_at(at, end, kPointLeftSep)) return false;
  out.id = std::string_view(id, static_cast<std::size_t>(at - id));
  at += kPointLeftSep.size();
  if (!history_whole_at(at, end, out.left) || at == end || *at != '}') return false;
  out.next = at + 1;
  return true;
}

void HistoryFileReader::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  total_ += bytes.size();
  last_byte_ = bytes.back();
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  if (dropping_ || !carry_.empty()) {
    // Only the line the last piece left open is joined: the piece itself is read where it is.
    // A line that grows past the longest a point can be is let go up to its line feed, so no
    // more of it than that is ever held.
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', bytes.size()));
    const std::size_t open = carry_.size() + static_cast<std::size_t>((lf ? lf : end) - from);
    if (dropping_ || open > kPointLineMax) {
      if (open > kPointLineMax) other_text_ = true;
      other(carry_);
      other(std::string_view(from, static_cast<std::size_t>((lf ? lf : end) - from)));
      drop();
      if (lf == nullptr) return;
      dropping_ = false;
      other_end();
    } else if (lf == nullptr) {
      carry_.append(from, end);
      return;
    } else {
      carry_.append(from, lf);
      line(carry_);
      carry_.clear();
    }
    from = lf + 1;
  }
  Compact compact;
  while (from < end) {
    // Most lines are compact: read in one go, their line feed found where they end.
    if (compact_at(from, end, compact) && compact.next < end && *compact.next == '\n' &&
        compact.next - from <= static_cast<std::ptrdiff_t>(kPointLineMax)) {
      const auto length = static_cast<std::size_t>(compact.next - from);
      point(compact.at, compact.id, compact.left, length, std::string_view(from, length));
      from = compact.next + 1;
      continue;
    }
    const auto* lf =
        static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    if (lf == nullptr) break;
    if (lf - from > static_cast<std::ptrdiff_t>(kPointLineMax)) {
      same_ = false;
      other_text_ = true;
      other(std::string_view(from, static_cast<std::size_t>(lf - from)));
      other_end();
    } else {
      line(std::string_view(from, static_cast<std::size_t>(lf - from)));
    }
    from = lf + 1;
  }
  if (from < end) {
    if (end - from > static_cast<std::ptrdiff_t>(kPointLineMax)) {
      other_text_ = true;
      other(std::string_view(from, static_cast<std::size_t>(end - from)));
      drop();
    } else {
      carry_.assign(from, end);
    }
  }
}

void HistoryFileReader::gap(std::uint64_t bytes) {
  if (bytes == 0) return;
  total_ += bytes;
  last_byte_ = 0;
  if (keep_other_) {
    // The line it falls in is dropped, and handed over as it reads: its zero bytes.
    static const std::string zeros(kPointLineMax, '\0');
    other(carry_);
    for (std::uint64_t left = bytes; left > 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
      other(std::string_view(zeros.data(), n));
      left -= n;
    }
  }
  drop();
}

void HistoryFileReader::drop() {
  carry_.clear();
  dropping_ = true;
  same_ = false;
}

void HistoryFileReader::no_point(std::string_view text) {
  same_ = false;
  if (history_blank_line(text)) return;
  other_text_ = true;
  other(text);
  other_end();
}

void HistoryFileReader::other(std::string_view bytes) {
  if (!keep_other_ || bytes.empty()) return;
  other_open_ = true;
  sink_.other(points_kept_, bytes);
}

void HistoryFileReader::other_end() {
  if (!other_open_) return;
  other_open_ = false;
  sink_.other(points_kept_, "\n");
}

void HistoryFileReader::finish() {
  // A last line without its line feed still counts; the rewrite then adds the line feed. One
  // that a point's append left cut short goes with the rewrite, as no line of other text.
  if (!carry_.empty()) {
    if (history_point_cut(carry_)) {
      same_ = false;
    } else {
      line(carry_);
    }
  }
  carry_.clear();
  // A long line the file ends in gets its line feed too.
  other_end();
  // The side held meets the file's end: a side before with no step back after it is handed
  // out, a step back is judged with what came after it.
  if (side_ == Side::before) before_hand_out();
  ends_open_ = side_ == Side::after;
  if (side_ == Side::after) judge(false);
  const bool whole = same_ && kept_length_ + head_length_ == total_ &&
                     (total_ == 0 || last_byte_ == '\n') && head_length_ <= kept_length_;
  sink_.end(!whole);
}

void HistoryFileReader::line(std::string_view text) {
  if (text.empty()) {
    same_ = false;
    return;
  }
  Compact compact;
  if (compact_at(text.data(), text.data() + text.size(), compact) &&
      compact.next == text.data() + text.size()) {
    point(compact.at, compact.id, compact.left, text.size(), text);
    return;
  }
  if (!history_may_be_object(text)) {
    no_point(text);
    return;
  }
  // An object with a time, an id and a level; the last of a repeated key counts.
  const auto parsed = json_parse(history_line_text(text));
  const auto p = parsed ? history_point_of(*parsed) : std::nullopt;
  if (!p) {
    no_point(text);
    return;
  }
  std::string written;
  history_point_write(written, p->at, p->id, p->left);
  if (written != text) same_ = false;
  point(p->at, p->id, p->left, written.size(), text);
}

// A point read from the line `text`, which takes `length` bytes when written as the page
// writes it.
void HistoryFileReader::point(double at, std::string_view id, double left, std::size_t length,
                              std::string_view text) {
  if (left > 100) {
    same_ = false;
    other_text_ = true;
    other(text);
    other_end();
    return;
  }
  ++points_read_;
  if (at < cut_ && !kept_any_) {
    ++points_expired_;
    head_length_ += length + 1;
    return;
  }
  if (at < cut_) {
    ++points_expired_;
    same_ = false;
    return;
  }
  std::size_t cell = next_cell_;
  bool fresh = false;
  if (cell >= ids_.size() || ids_[cell] != id) {
    const auto found = cells_.find(id);
    if (found != cells_.end()) {
      cell = found->second;
    } else {
      if (ids_.size() >= kHistoryCellsMax) {
        same_ = false;
        other(text);
        other_end();
        return;
      }
      const auto made = cells_.emplace(std::string(id), ids_.size()).first;
      cell = made->second;
      ids_.push_back(made->first);
      fresh = true;
    }
  }
  next_cell_ = cell + 1 == ids_.size() ? 0 : cell + 1;
  ++points_kept_;
  kept_length_ += length + 1;
  kept_any_ = true;
  // Nearly every point: nothing held, a cell already told, and within five minutes of the
  // latest point, neither ahead of now nor a step.
  if (side_ == Side::none && !fresh && at <= ahead_ && std::fabs(at - latest_) <= kHistoryAheadMs) {
    latest_ = std::max(latest_, at);
    sink_.point(cell, at, left);
    return;
  }
  const Held p{cell, at, left, at > ahead_, fresh};
  if (side_ != Side::none && held_.size() >= kSpellPointsMax) side_long();
  if (!p.ahead) {
    placed(p);
  } else if (side_ == Side::none) {
    emit(p, false);
  } else {
    held_.push_back(p);
  }
}

// A point kept that is not ahead of now: handed out, held back in a side of a step back, or
// the end of the side held, which is then handed out or judged, and the point taken afresh.
void HistoryFileReader::placed(const Held& p) {
  switch (side_) {
    case Side::none:
      break;
    case Side::before:
      if (p.at < before_last_ - kHistoryAheadMs) {
        // A step back: what follows is the side after it.
        side_ = Side::after;
        before_held_ = true;
        after_from_ = held_.size();
        after_first_ = after_last_ = p.at;
        held_.push_back(p);
        return;
      }
      if (std::max(before_last_, p.at) - std::min(before_first_, p.at) <= kSpellSpanMs) {
        held_.push_back(p);
        before_first_ = std::min(before_first_, p.at);
        before_last_ = std::max(before_last_, p.at);
        return;
      }
      before_hand_out();
      break;
    case Side::after:
      if (p.at > before_last_) {
        // Past the side before: the side after ends here.
        judge(false);
      } else if (std::max(after_last_, p.at) - std::min(after_first_, p.at) > kSpellSpanMs) {
        judge(true);
      } else {
        held_.push_back(p);
        after_first_ = std::min(after_first_, p.at);
        after_last_ = std::max(after_last_, p.at);
        return;
      }
      break;
  }
  if (p.at > latest_ + kHistoryAheadMs) {
    // A step forward: the side before any step back that follows, held while it may be a spell.
    side_ = Side::before;
    held_.push_back(p);
    before_first_ = before_last_ = p.at;
  } else if (p.at < latest_ - kHistoryAheadMs) {
    // A step back after a side too long to be a spell: only the side after it can be.
    side_ = Side::after;
    before_held_ = false;
    before_last_ = latest_;
    after_from_ = 0;
    after_first_ = after_last_ = p.at;
    held_.push_back(p);
  } else {
    latest_ = std::max(latest_, p.at);
    emit(p, false);
  }
}

// Gives the sink a point: held aside when it is ahead of now, else handed out or a spell's.
// The cell of its first point just before it.
void HistoryFileReader::emit(const Held& p, bool behind) {
  if (p.fresh) sink_.cell(ids_[p.cell]);
  if (p.ahead) {
    sink_.ahead(p.cell, p.at, p.left);
  } else if (behind) {
    sink_.behind(p.cell, p.at, p.left);
  } else {
    sink_.point(p.cell, p.at, p.left);
  }
}

// The side before, too long to be a spell or with no step back after it, handed out as it came.
void HistoryFileReader::before_hand_out() {
  for (const Held& p : held_) emit(p, false);
  held_.clear();
  latest_ = before_last_;
  side_ = Side::none;
}

// The step back judged, once its side after has ended: by a point past the side before, by the
// file's end, or by being too long to be a spell (`after_long`). The shorter side is the spell
// when it is short, the side before when both are as long (a clock ahead, set right); when
// neither is short, neither is. What follows goes on from the side handed out.
void HistoryFileReader::judge(bool after_long) {
  const bool before_spell =
      before_held_ && (after_long || before_last_ - before_first_ <= after_last_ - after_first_);
  const bool after_spell = !after_long && !before_spell;
  for (std::size_t k = 0; k < held_.size(); ++k) {
    emit(held_[k], k < after_from_ ? before_spell : after_spell);
  }
  held_.clear();
  latest_ = after_spell ? before_last_ : after_last_;
  side_ = Side::none;
}

// A side held that has as many points as a spell may: too long to be one.
void HistoryFileReader::side_long() {
  if (side_ == Side::before) {
    before_hand_out();
  } else {
    judge(true);
  }
}

// The file's last step of data, for the cut: a hole at the end, or a read that fails, leaves
// the cut as of now (a read error then fails the reading itself).
void HistoryFileScan::newest() {
  const std::uintmax_t size = file_.size();
  const std::uintmax_t from = size > chunk_.size() ? size - chunk_.size() : 0;
  const auto stretch = file_.data_from(from);
  if (!stretch) return;
  std::size_t have = 0;
  const auto want = static_cast<std::size_t>(stretch->second - stretch->first);
  while (have < want) {
    const long n = file_.read(chunk_.data() + have, want - have);
    if (n <= 0) return;
    have += static_cast<std::size_t>(n);
  }
  // Only the end of the file tells the newest point: data that ends before it does not.
  if (stretch->second != size) return;
  reader_.newest_from(std::string_view(chunk_.data(), have), stretch->first == 0);
}

bool HistoryFileScan::step(std::string& error) {
  const std::uintmax_t size = file_.size();
  if (!begun_) {
    begun_ = true;
    // skip_rest() leaves nothing to read.
    if (at_ < size) newest();
  }
  if (at_ >= data_end_) {
    // Holes (ranges a sparse file keeps no data for) are passed over: they read as zero
    // bytes, which no point holds, and cost nothing this way however long they are.
    const auto stretch = file_.data_from(at_);
    if (!stretch) {
      if (at_ < size) reader_.gap(size - at_);
      at_ = size;
      reader_.finish();
      return true;
    }
    if (stretch->first > at_) reader_.gap(stretch->first - at_);
    at_ = stretch->first;
    data_end_ = stretch->second;
  }
  const auto want =
      static_cast<std::size_t>(std::min<std::uintmax_t>(chunk_.size(), data_end_ - at_));
  const long n = file_.read(chunk_.data(), want);
  if (n < 0) {
    error = "history.jsonl could not be read: " + errno_text_or(errno, "read error");
    return true;
  }
  if (n == 0) {
    // A file cut short meanwhile ends where it ends.
    reader_.finish();
    return true;
  }
  at_ += static_cast<std::uintmax_t>(n);
  reader_.feed(std::string_view(chunk_.data(), static_cast<std::size_t>(n)));
  return false;
}

}  // namespace tally
