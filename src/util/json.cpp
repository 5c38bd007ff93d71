/*
 * Parses, dumps and writes JSON text without throwing. json_parse runs the bracket scan of
 * json_depth_within before nlohmann's parser, so over-deep text is turned away before any value is
 * built. Numbers for output pass through decimal_digits, which takes the shortest round-trip
 * digits from std::to_chars, and then json_number_write, which lays those digits out.
 * JsonObjectWriter appends keys and values straight to a caller's buffer, and its constructor and
 * destructor write the braces.
 */
#include "util/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "util/utf8.h"

namespace tally {

// Only brackets outside string literals count, and the escaped flag keeps a backslash-quote from
// ending a string. A closing bracket lowers the depth with no check, so the scan answers false
// only when some opening bracket takes the depth past the limit.
bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<json> json_parse(std::string_view text) {
  if (!json_depth_within(text)) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value instead of throwing, and comments
  // are refused.
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                           /*ignore_comments=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string_view strip_boms(std::string_view text) {
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

std::string json_dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string json_dump(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void json_write_string(std::string& out, std::string_view text) {
  out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

DecimalDigits decimal_digits(double value) {
  DecimalDigits out;
  char buf[64];
  // Scientific form with no precision gives the shortest digits that read back as the same double.
  // For example, 1234.5 becomes "1.2345e+03", the loop keeps "12345" and the exponent text reads
  // as 3.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (!sci.empty() && sci.front() == '-') {
    out.negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  for (char c : sci.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  if (e == std::string_view::npos) return out;
  std::string_view exp_text = sci.substr(e + 1);
  // from_chars accepts a leading minus but not a plus, so only the plus is stripped; "e-05" reads
  // as -5.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), out.exp10);
  return out;
}

void json_number_write(double value, std::string& out) {
  // NaN fails this comparison and the infinities exceed 9e15, so both reach the null case below.
  if (std::fabs(value) < 9e15 && std::trunc(value) == value) {
    out += std::to_string(static_cast<int64_t>(value));
    return;
  }
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits, then laid out as JSON writers commonly do: plain decimal
  // for magnitudes from 1e-5 up to 1e16, otherwise "d.ddde<exp>" without a plus sign.
  const DecimalDigits split = decimal_digits(value);
  const std::string& digits = split.digits;
  int length = static_cast<int>(digits.size());
  // kk is the count of digits before the point and k the count of zeros after the digits. 1234.5
  // gives length 5, kk 4 and k -1, which is the second branch and "1234.5". 0.5 gives kk 0 and
  // "0.5". 1e16 gives kk 17 and "1e16". 1.5e-7 gives kk -6 and "1.5e-7".
  int kk = split.exp10 + 1;  // 10^(kk-1) <= |value| < 10^kk
  int k = kk - length;
  std::string text = split.negative ? "-" : "";
  // Reached by integral values of 9e15 or more with at most 16 digits before the point; 9.5e15
  // prints as "9500000000000000.0".
  if (k >= 0 && kk <= 16) {
    text += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    text += digits.substr(0, static_cast<std::size_t>(kk)) + "." +
            digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    text += digits + "e" + std::to_string(kk - 1);
  } else {
    text += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  out += text;
}

std::string& JsonObjectWriter::key(std::string_view name) {
  // A comma goes before every key but the first, so any number of members can follow without a
  // trailing comma.
  if (!first_) out_ += ',';
  first_ = false;
  json_write_string(out_, name);
  out_ += ':';
  return out_;
}

void JsonObjectWriter::string(std::string_view name, std::string_view text) {
  json_write_string(key(name), text);
}

void JsonObjectWriter::opt_string(std::string_view name, const std::optional<std::string>& text) {
  if (text) {
    string(name, *text);
  } else {
    raw(name, "null");
  }
}

void JsonObjectWriter::number(std::string_view name, double value) {
  json_number_write(value, key(name));
}

void JsonObjectWriter::opt_number(std::string_view name, const std::optional<double>& value) {
  if (value) {
    number(name, *value);
  } else {
    raw(name, "null");
  }
}

void JsonObjectWriter::opt_integer(std::string_view name, const std::optional<int64_t>& value) {
  // Written with std::to_string rather than json_number_write, so every int64 prints exactly,
  // including values beyond 9e15.
  raw(name, value ? std::to_string(*value) : "null");
}

std::string integer_text_format(int64_t value) { return std::to_string(value); }

std::optional<int64_t> json_int64(const json& value) {
  // Only numbers stored as integers count, so a number parsed with a fraction or exponent, such as
  // 3.0, gives nothing. An unsigned value above INT64_MAX also gives nothing instead of wrapping.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    return value.get<int64_t>();
  }
  return std::nullopt;
}

}  // namespace tally
