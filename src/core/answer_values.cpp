/*
 * Reads numbers and date-times out of provider answers as floating-point values.
 * datetime_text_parse tries RFC 3339, then local date-time with and without seconds, then a bare
 * date. Each form is read by a Scan cursor into DateTimeFields, checked for a real calendar date
 * and time, turned into UTC seconds and then into milliseconds. Local forms hand the wall time to
 * local_wall_to_unix to find the instant.
 */
#include "core/answer_values.h"

#include <charconv>
#include <cmath>

#include "util/local_time.h"
#include "util/saturate.h"
#include "util/utf8.h"

namespace tally {

namespace {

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
    // Stops at max digits, so with max 2 the month in "2024-123" reads as 12 and the following
    // take('-') fails on the "3".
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
      // Digits past the third are read but dropped, not rounded: ".123456" gives 123, and ".5" is
      // padded to 500.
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
  return f.month >= 1 && f.month <= 12 && f.day >= 1 &&
         static_cast<unsigned>(f.day) <= days_in_month(f.year, static_cast<unsigned>(f.month));
}

bool time_valid(const DateTimeFields& f) {
  // A leap second (60) is accepted and counts as the first second of the next minute.
  return f.hour <= 23 && f.minute <= 59 && f.second <= 60;
}

// Seconds since the epoch of the fields read as UTC.
int64_t fields_utc_secs(const DateTimeFields& f) {
  // Hour, minute and second are added as plain seconds, so 23:59:60 lands on 00:00:00 of the next
  // day.
  return days_from_civil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) *
             kSecsPerDay +
         f.hour * 3600 + f.minute * 60 + f.second;
}

double instant_ms(int64_t secs, int ms) {
  return static_cast<double>(sat_add(sat_mul(secs, int64_t{1000}), int64_t{ms}));
}

}  // namespace

std::optional<double> rfc3339_parse(std::string_view text) {
  Scan sc{text};
  DateTimeFields f;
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
  // The offset is subtracted from the fields read as UTC, so 05:30:00+05:30 on a given day is
  // 00:00:00Z of that day.
  return instant_ms(fields_utc_secs(f) - offset_secs, f.ms);
}

namespace {

// "%Y-%m-%dT%H:%M:%S%.f" (with_seconds) or "%Y-%m-%dT%H:%M", as local time.
std::optional<double> local_datetime_parse(std::string_view text, bool with_seconds) {
  Scan sc{text};
  DateTimeFields f;
  // Unlike RFC 3339, month, day, hour and minute accept one or two digits, and only an uppercase
  // "T" separates date and time, so "2024-3-5T9:05" parses.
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
  const auto utc = local_wall_to_unix(fields_utc_secs(f));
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
  // "+-1", is refused rather than passed on.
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

}  // namespace

std::optional<double> json_number_get(const json* value) {
  if (value == nullptr) return std::nullopt;
  std::optional<double> number;
  // Texts are trimmed and then read, so " 12.5 " gives 12.5. "inf" and "nan" parse, but the
  // finiteness check turns them into nothing.
  if (value->is_number()) {
    number = value->get<double>();
  } else if (value->is_string()) {
    number = decimal_parse(trim_white_space(value->get_ref<const std::string&>()));
  }
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<double> datetime_text_parse(std::string_view text) {
  // RFC 3339 is tried first, so a zoned text is never read as local time. The bare date comes last
  // and is read at 00:00 UTC, not local midnight.
  if (auto ms = rfc3339_parse(text)) return ms;
  if (auto ms = local_datetime_parse(text, true)) return ms;
  if (auto ms = local_datetime_parse(text, false)) return ms;
  return date_only_parse(text);
}

}  // namespace tally
