/*
 * Turns a provider's answer into values and texts: numbers, date-times in several forms, month
 * keys, error codes, shape descriptions and cleaned labels. Date parsing reads the text with a
 * Scan cursor into DateTimeFields, checks the calendar with days_in_month, and converts the fields
 * to UTC seconds with days_from_civil. Local forms then go through local_wall_to_utc, which probes
 * localtime_r offsets. Month keys go the other way, from milliseconds through civil_of_ms and
 * civil_from_days. JSON keys and codes pass through text_keep_word_chars before reaching output.
 */
#include "core/answer_ops.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "util/saturate.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr int64_t kSecsPerDay = 86400;
constexpr int64_t kMsPerDay = kSecsPerDay * 1000;
// The calendar's range: years -262144 to 262143.
constexpr int64_t kYearMin = -262144;
constexpr int64_t kYearMax = 262143;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12, day 1-31).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day ends a year. Traced for 1970-01-01: y
  // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(int64_t z) {
  // Inverse of days_from_civil. For z = 0 it gives era 4, doe 135080, yoe 369, doy 306 and mp 10,
  // which yields month 1, day 1.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so mp 10 and 11 are January and February of the next year, hence
  // the +1 on the year when m <= 2 (369 + 1600 + 1 = 1970).
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// The civil date of a time in milliseconds, or nothing outside the calendar's range.
std::optional<CivilDate> civil_of_ms(double ms) {
  if (!std::isfinite(ms)) return std::nullopt;
  const int64_t whole_ms = f64_to_int_sat<int64_t>(std::floor(ms));
  // Division truncates toward zero, so a negative remainder steps back one day: ms -1 gives days
  // -1, which is 1969-12-31, not day 0.
  int64_t days = whole_ms / kMsPerDay;
  if (whole_ms % kMsPerDay < 0) --days;
  const CivilDate date = civil_from_days(days);
  // Years past the range give nothing, so month_key_format and month_start_secs fall back to their
  // empty results.
  if (date.year < kYearMin || date.year > kYearMax) return std::nullopt;
  return date;
}

// A cursor over the text of a date-time.
struct Scan {
  std::string_view s;
  std::size_t i = 0;

  bool done() const { return i == s.size(); }
  bool take(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool take_any(std::string_view chars) {
    if (i < s.size() && chars.find(s[i]) != std::string_view::npos) {
      ++i;
      return true;
    }
    return false;
  }
  // Between min and max decimal digits (as many as there are, up to max).
  bool number(int min, int max, int& out) {
    int n = 0;
    int value = 0;
    // Stops at max digits even when more follow and leaves them for the next step. With min 1 and
    // max 2, "3" and "03" both read as 3.
    while (n < max && i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    out = value;
    return n >= min;
  }
  // One or more digits of a fraction of a second, as whole milliseconds (the rest is cut).
  bool fraction_ms(int& ms) {
    int n = 0;
    ms = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits past the third are consumed but dropped, not rounded: ".123456" gives 123, and ".5"
      // is padded to 500.
      if (n < 3) ms = ms * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    for (int k = n; k < 3; ++k) ms *= 10;
    return n > 0;
  }
};

struct DateTimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};

bool date_valid(const DateTimeFields& f) {
  // The month is tested first, so days_in_month only sees 1 to 12. No field is ever negative,
  // since Scan reads only digits.
  return f.month >= 1 && f.month <= 12 && f.day >= 1 &&
         static_cast<unsigned>(f.day) <= days_in_month(f.year, static_cast<unsigned>(f.month));
}

bool time_valid(const DateTimeFields& f) {
  // A leap second (60) is accepted and counts as the first second of the next minute.
  return f.hour <= 23 && f.minute <= 59 && f.second <= 60;
}

// Seconds since the epoch of the fields read as UTC.
int64_t fields_utc_secs(const DateTimeFields& f) {
  // A leap second adds 60 plain seconds, so 23:59:60 lands on 00:00:00 of the next day.
  return days_from_civil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) *
             kSecsPerDay +
         f.hour * 3600 + f.minute * 60 + f.second;
}

double instant_ms(int64_t secs, int ms) {
  return static_cast<double>(sat_add(sat_mul(secs, int64_t{1000}), int64_t{ms}));
}

std::optional<double> rfc3339_parse(std::string_view text) {
  Scan sc{text};
  DateTimeFields f;
  // Widths are fixed: exactly four year digits and two for every other field. The year has no
  // sign, so only years 0000-9999 reach here.
  if (!sc.number(4, 4, f.year) || !sc.take('-') || !sc.number(2, 2, f.month) || !sc.take('-') ||
      !sc.number(2, 2, f.day) || !sc.take_any("Tt ") || !sc.number(2, 2, f.hour) || !sc.take(':') ||
      !sc.number(2, 2, f.minute) || !sc.take(':') || !sc.number(2, 2, f.second)) {
    return std::nullopt;
  }
  if (sc.take('.') && !sc.fraction_ms(f.ms)) return std::nullopt;
  int offset_secs = 0;
  if (!sc.take_any("Zz")) {
    int sign = 0;
    if (sc.take('+')) {
      sign = 1;
    } else if (sc.take('-')) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    int oh = 0, om = 0;
    if (!sc.number(2, 2, oh) || !sc.take(':') || !sc.number(2, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_secs = sign * (oh * 3600 + om * 60);
  }
  if (!sc.done() || !date_valid(f) || !time_valid(f)) return std::nullopt;
  // The offset is subtracted: 05:30:00+05:30 on a given day is 00:00:00Z of that day.
  return instant_ms(fields_utc_secs(f) - offset_secs, f.ms);
}

// The offset from UTC, in seconds, of the local time zone at an instant.
std::optional<int64_t> local_offset_at(int64_t utc_secs) {
  const auto t = static_cast<time_t>(utc_secs);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return static_cast<int64_t>(tm.tm_gmtoff);
}

// The earliest instant whose local time is the given wall time (in seconds, counted as if it
// were UTC); nothing for a wall time that a clock change skips.
std::optional<int64_t> local_wall_to_utc(int64_t wall_secs) {
  // The offsets a day before and a day after cover a clock change at that wall time.
  const auto before = local_offset_at(wall_secs - kSecsPerDay);
  const auto after = local_offset_at(wall_secs + kSecsPerDay);
  if (!before || !after) return std::nullopt;
  std::optional<int64_t> best;
  // A candidate counts only if the zone's offset at it maps it back to the wall time. For a zone
  // going from +1h to +2h, a wall time inside the skipped hour fails both tests. Going from +2h to
  // +1h, a repeated time passes both, and the smaller, earlier candidate is kept.
  for (int64_t offset : {*before, *after}) {
    const int64_t candidate = wall_secs - offset;
    const auto actual = local_offset_at(candidate);
    if (actual && candidate + *actual == wall_secs && (!best || candidate < *best)) {
      best = candidate;
    }
  }
  return best;
}

// "%Y-%m-%dT%H:%M:%S%.f" (with_seconds) or "%Y-%m-%dT%H:%M", as local time.
std::optional<double> local_datetime_parse(std::string_view text, bool with_seconds) {
  Scan sc{text};
  DateTimeFields f;
  // Month, day, hour and minute take one or two digits, and only an uppercase "T" separates date
  // and time, so "2024-3-5T9:05" parses here though RFC 3339 refuses it.
  if (!sc.number(4, 4, f.year) || !sc.take('-') || !sc.number(1, 2, f.month) || !sc.take('-') ||
      !sc.number(1, 2, f.day) || !sc.take('T') || !sc.number(1, 2, f.hour) || !sc.take(':') ||
      !sc.number(1, 2, f.minute)) {
    return std::nullopt;
  }
  if (with_seconds) {
    if (!sc.take(':') || !sc.number(1, 2, f.second)) return std::nullopt;
    if (sc.take('.') && !sc.fraction_ms(f.ms)) return std::nullopt;
  }
  if (!sc.done() || !date_valid(f) || !time_valid(f)) return std::nullopt;
  const auto utc = local_wall_to_utc(fields_utc_secs(f));
  if (!utc) return std::nullopt;
  return instant_ms(*utc, f.ms);
}

std::optional<double> date_only_parse(std::string_view text) {
  Scan sc{text};
  DateTimeFields f;
  if (!sc.number(4, 4, f.year) || !sc.take('-') || !sc.number(1, 2, f.month) || !sc.take('-') ||
      !sc.number(1, 2, f.day) || !sc.done() || !date_valid(f)) {
    return std::nullopt;
  }
  return instant_ms(fields_utc_secs(f), 0);
}

// A decimal floating-point number filling the whole text, with an optional sign.
std::optional<double> decimal_parse(std::string_view text) {
  // std::from_chars takes no leading "+", so one is stripped here. A sign right after it, as in
  // "+-1", is refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json* member_path(const json& object, std::string_view first, std::string_view second) {
  const json* outer = member(object, first);
  return outer == nullptr ? nullptr : member(*outer, second);
}

std::string keys_joined(const json& object) {
  std::vector<std::string> keys;
  // Keys are filtered before sorting, so {"b-x":1,"a":2} gives "a,bx". Filtered keys can collide
  // or become empty.
  for (const auto& item : object.items()) keys.push_back(text_keep_word_chars(item.key(), 40));
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    out += keys[i];
  }
  return out;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string text_keep_word_chars(std::string_view text, std::size_t max_count) {
  std::string out;
  for (char c : text) {
    if (out.size() >= max_count) break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      out += c;
    }
  }
  return out;
}

std::string api_error_code(const json& body) {
  const json* candidates[] = {
      member_path(body, "error", "code"),
      member_path(body, "error", "type"),
      member(body, "code"),
      member_path(body, "base_resp", "status_code"),
  };
  // All four paths are looked up first. The first that is a text or a number wins; objects,
  // booleans and null are passed over. Numbers go through dump, so -1 gives "1" and 1.5 gives
  // "15".
  for (const json* candidate : candidates) {
    if (candidate == nullptr) continue;
    if (candidate->is_string()) {
      return text_keep_word_chars(candidate->get_ref<const std::string&>(), 40);
    }
    if (candidate->is_number()) return text_keep_word_chars(candidate->dump(), 40);
  }
  return {};
}

std::string json_fields_describe(const json& body) {
  if (!body.is_object()) return "none";
  std::string out = keys_joined(body);
  for (const auto& item : body.items()) {
    const json& value = item.value();
    if (value.is_array() && !value.empty() && value.front().is_object()) {
      out += " / " + text_keep_word_chars(item.key(), 40) + "[0]: " + keys_joined(value.front());
      return out;
    }
  }
  // Reached only when no member is a non-empty array starting with an object, so such an array
  // wins over an earlier object member: {"data":{"x":1},"items":[{"id":1}]} gives "data,items /
  // items[0]: id".
  for (const auto& item : body.items()) {
    if (item.value().is_object()) {
      out += " / " + text_keep_word_chars(item.key(), 40) + ": " + keys_joined(item.value());
      return out;
    }
  }
  return out;
}

std::string json_key_list(const json& value) {
  if (!value.is_object()) return "none";
  std::string out;
  bool first = true;
  for (const auto& item : value.items()) {
    if (!first) out += ',';
    first = false;
    out += text_keep_word_chars(item.key(), 40);
  }
  return out;
}

std::optional<double> json_number_get(const json* value) {
  if (value == nullptr) return std::nullopt;
  std::optional<double> number;
  if (value->is_number()) {
    number = value->get<double>();
  } else if (value->is_string()) {
    // Texts are trimmed before reading, so " 12.5 " gives 12.5. "inf" and "nan" parse, but the
    // finiteness check turns them into nothing.
    number = decimal_parse(trim_white_space(value->get_ref<const std::string&>()));
  }
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<double> datetime_text_parse(std::string_view text) {
  if (auto ms = rfc3339_parse(text)) return ms;
  if (auto ms = local_datetime_parse(text, true)) return ms;
  if (auto ms = local_datetime_parse(text, false)) return ms;
  return date_only_parse(text);
}

bool token_text_valid(std::string_view text) {
  if (text.empty() || text.size() > 512 || !utf8_valid(text)) return false;
  for (char32_t c : utf8_to_u32(text)) {
    if (is_white_space(c) || is_control(c)) return false;
  }
  return true;
}

std::optional<std::string> label_text_clean(std::string_view text) {
  std::u32string chars = utf8_to_u32(text);
  std::erase_if(chars, [](char32_t c) { return c < 0x20 || c == 0x7F; });
  std::size_t begin = 0, end = chars.size();
  while (begin < end && is_white_space(chars[begin])) ++begin;
  while (end > begin && is_white_space(chars[end - 1])) --end;
  if (begin == end) return std::nullopt;
  std::size_t units = 0;
  std::size_t cut = begin;
  while (cut < end) {
    // Characters above U+FFFF count as two UTF-16 units: 39 plain characters followed by an emoji
    // stop at 39, since 39 + 2 exceeds 40.
    const std::size_t width = chars[cut] > 0xFFFF ? 2 : 1;
    if (units + width > 40) break;
    units += width;
    ++cut;
  }
  return u32_to_utf8(std::u32string_view(chars).substr(begin, cut - begin));
}

std::optional<std::string> label_text_clean(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return label_text_clean(std::string_view(value->get_ref<const std::string&>()));
}

std::string month_key_format(double ms) {
  const auto date = civil_of_ms(ms);
  if (!date) return {};
  char buf[32];
  // Years above 9999 get "+", negative years get "-", and at least four digits are written. So
  // July 2024 gives "2024-07", March of year 12345 gives "+12345-03", and January of year -5 gives
  // "-0005-01".
  const char* sign = date->year < 0 ? "-" : (date->year > 9999 ? "+" : "");
  const long long year = date->year < 0 ? -date->year : date->year;
  std::snprintf(buf, sizeof buf, "%s%04lld-%02u", sign, year, date->month);
  return buf;
}

int64_t month_start_secs(double ms) {
  const auto date = civil_of_ms(ms);
  // Returns 0 for an out-of-range or non-finite time, which is also the value for January 1970.
  // Otherwise it gives the first of the month at 00:00 UTC, in seconds.
  if (!date) return 0;
  return days_from_civil(date->year, date->month, 1) * kSecsPerDay;
}

}  // namespace tally
