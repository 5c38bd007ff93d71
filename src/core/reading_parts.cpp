/*
 * Small building blocks for source reading mappings. Percents are floored and clamped, reset times
 * are kept only while still ahead, and window lengths are sorted into kinds. Flags and ids are
 * de-duplicated, and `used_percentage` objects become limit windows through `window_push`. Numbers
 * get a plain decimal form for use in ids.
 */
#include "core/reading_parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/answer_values.h"
#include "util/json_access.h"
#include "util/saturate.h"

namespace tally {

uint32_t percent_left(double percent) {
  // The slack lets 66.9999999999 from float error count as 67; values out of range clamp, so -3
  // gives 0 and 140 gives 100.
  return f64_to_int_sat<uint32_t>(std::clamp(std::floor(percent + 1e-9), 0.0, 100.0));
}

std::optional<double> later_than(std::optional<double> time, double now_ms) {
  // A time equal to now counts as passed.
  if (time && *time > now_ms) return time;
  return std::nullopt;
}

WindowKind kind_by_minutes(double mins) {
  // Bounds are inclusive: 720 minutes (12 h) is still s, 2880 (2 days) is d, and 14400 (10 days)
  // is w.
  if (mins <= 720) return WindowKind::s;
  if (mins <= 2880) return WindowKind::d;
  if (mins <= 14400) return WindowKind::w;
  return WindowKind::mo;
}

void flag_add(std::vector<std::string>& detail, std::string_view flag) {
  if (std::find(detail.begin(), detail.end(), flag) == detail.end()) detail.emplace_back(flag);
}

std::string IdTaker::take(std::string id) {
  std::string out = id;
  // With "a" and "a#2" already taken, the loop tries "a#2", then "a#3", and returns "a#3".
  for (int n = 2; taken_.count(out) != 0; ++n) out = id + "#" + std::to_string(n);
  taken_.insert(out);
  return out;
}

bool percent_window_usable(const json* object) {
  return object != nullptr && object->is_object() && finite(at(object, "used_percentage"));
}

void percent_window_push(std::vector<LimitWindow>& windows, double now_ms, const json* object,
                         WindowKind kind, std::string id, std::optional<double> mins,
                         std::optional<std::string> group, std::string_view group_id) {
  if (object == nullptr || !object->is_object()) return;
  const auto used = finite(at(object, "used_percentage"));
  if (!used) return;
  const json* reset_value = at(object, "resets_at");
  std::optional<double> resets;
  if (const std::string* reset_text = text(reset_value)) {
    resets = datetime_text_parse(*reset_text);
  } else {
    resets = seconds_to_ms(reset_value);
  }
  window_push(
      windows, now_ms,
      {std::move(id), kind, percent_left(100.0 - *used), resets, std::move(group), mins, group_id});
}

std::string number_text_format(const json& value) {
  if (!value.is_number()) return "undefined";
  const double x = value.get<double>();
  // 9e15 stays below 2^53, where every whole double is exact and fits int64_t.
  if (std::trunc(x) == x && std::fabs(x) < 9e15) {
    return integer_text_format(f64_to_int_sat<int64_t>(x));
  }
  // The shortest digits that read back as the same number, written without an exponent.
  const DecimalDigits split = decimal_digits(x);
  if (!std::isfinite(x)) return split.digits;  // "nan", "inf"
  const std::string& digits = split.digits;
  std::string out = split.negative ? "-" : "";
  const int exponent = split.exp10;
  // Digits before the decimal point.
  const long point = 1L + exponent;
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    out += digits + std::string(static_cast<std::size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace tally
