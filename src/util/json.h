// JSON helpers beside nlohmann::json: strict parsing that never throws, dumping that
// never throws on bad UTF-8, a string escaper and the one number writer for cards.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects the program takes from outside: deeper text
// would exhaust a thread's stack when the value is copied, compared or written.
constexpr int kJsonDepthLimit = 128;

// Whether the arrays and objects of a JSON text nest at most `limit` deep (brackets inside
// strings do not count). Scans without recursion, so any text can be checked.
bool json_depth_within(std::string_view text, int limit = kJsonDepthLimit);

// Parses one JSON value with nothing but white space around it; nothing on any error, and
// nothing for a value nested deeper than kJsonDepthLimit.
std::optional<json> json_parse(std::string_view text);

// Removes every leading U+FEFF.
std::string_view strip_boms(std::string_view text);

// Compact JSON text; invalid UTF-8 inside strings is replaced, never thrown.
std::string json_dump(const json& value);
std::string json_dump(const ordered_json& value);

// Appends a JSON string literal (quotes included) for the text.
void json_write_string(std::string& out, std::string_view text);

// Writes one JSON object straight into a text buffer, member by member in the order of the
// calls (for records whose members have a declared order).
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonObjectWriter() { out_ += '}'; }
  JsonObjectWriter(const JsonObjectWriter&) = delete;
  JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

  // Writes the key and answers the buffer, for a value written by the caller.
  std::string& key(std::string_view name);
  void raw(std::string_view name, std::string_view json_text) { key(name) += json_text; }
  void string(std::string_view name, std::string_view text);
  void opt_string(std::string_view name, const std::optional<std::string>& text);
  void number(std::string_view name, double value);
  void opt_number(std::string_view name, const std::optional<double>& value);
  void integer(std::string_view name, int64_t value) { raw(name, std::to_string(value)); }
  void opt_integer(std::string_view name, const std::optional<int64_t>& value);
  void boolean(std::string_view name, bool value) { raw(name, value ? "true" : "false"); }

 private:
  std::string& out_;
  bool first_ = true;
};

// A finite double's shortest decimal digits that read back as the same double: its sign, the
// digits without a point, and the power of ten of the first digit (1234.5 gives "12345" and 3;
// zero gives "0" and 0).
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exp10 = 0;
};
DecimalDigits decimal_digits(double value);

// Writes a float as the cards need it: an integral value below 9e15 in magnitude as a
// plain integer (-0.0 as 0), NaN and the infinities as null, anything else in the
// shortest form that reads back as the same double, with a plain exponent ("1e16").
void json_number_write(double value, std::string& out);

// Decimal text of a signed integer: a leading minus for negatives, no other sign.
std::string integer_text_format(int64_t value);

// The integer value of a JSON number when it is a whole number that fits in int64.
std::optional<int64_t> json_int64(const json& value);

}  // namespace tally
