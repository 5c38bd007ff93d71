/*
 * Reads the panel page's item list from JSON into TrayItem records, compares two lists, and writes
 * a list back as the meter's JSON text. tray_items_parse walks the array, and item_parse and
 * gauge_parse read each record through Fields, which finds values by key in an object or by
 * position in an array using the same name table. The small readers stop at the first bad value
 * and return an error text that ends with the JSON path. The writer emits a fixed key order by
 * hand instead of building a json value.
 */
#include "shell/tray_items.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "shell/commands.h"

namespace tally {

namespace {

// Position i here is both the i-th element of the positional form and the key the object form
// looks up for that field; reordering the table changes which array element fills which field.
constexpr std::array<const char*, 12> kItemFields{"title", "level", "pace", "tip",
                                                  "lead",  "used",  "grey", "gauges",
                                                  "name",  "tail",  "id",   "start"};
// The same role for a gauge record, indexed by gauge_parse.
constexpr std::array<const char*, 6> kGaugeFields{"letter", "level", "pace",
                                                  "mark",   "text",  "reset"};

std::string with_place(std::string reason, const std::string& where) {
  return reason + " at " + where;
}

std::string wrong_type(const json& v, std::string_view wanted, const std::string& where) {
  return with_place(
      "invalid type: " + json_value_found_text(v) + ", expected " + std::string(wanted), where);
}

// The nearest 32-bit float; beyond the largest float's rounding range, an infinity.
float to_f32(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Half a unit in the last place above the largest float: from here on it rounds away.
  const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  // The largest float is 2^128 − 2^104, so this threshold is that value plus half its last-place
  // step; at the exact midpoint round-to-nearest-even goes up because the largest float's mantissa
  // is odd, hence >= gives infinity.
  if (std::fabs(d) >= overflow)
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  // Values between the largest float and the threshold round down to it; clamping before the cast
  // keeps an out-of-range double away from static_cast, where the result would be undefined. A NaN
  // passes every test and casts to a NaN float.
  if (d > kMax) return std::numeric_limits<float>::max();
  if (d < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

// The record's fields by position, from an object (by key) or an array (by index).
class Fields {
 public:
  // Holds a reference to the record and a pointer into the static name table, so a Fields must not
  // outlive the json it was built from.
  template <std::size_t N>
  Fields(const json& record, const std::array<const char*, N>& names)
      : record_(record), names_(names.data()), count_(N) {}

  // Nothing when missing.
  const json* get(std::size_t index) const {
    // Only the table's keys are looked up, which is how unknown keys are ignored.
    if (record_.is_object()) {
      auto it = record_.find(names_[index]);
      return it == record_.end() ? nullptr : &*it;
    }
    // A shorter array leaves its trailing fields missing, e.g. ["A", 40] gives only title and
    // level. Anything that is not an object is treated as an array here, so shape_error must have
    // ruled out scalars first.
    return index < record_.size() ? &record_[index] : nullptr;
  }
  std::string where(const std::string& record_where, std::size_t index) const {
    return record_where + "." + names_[index];
  }
  std::optional<std::string> shape_error(const std::string& record_where,
                                         std::string_view record_name) const {
    if (!record_.is_object() && !record_.is_array()) {
      return wrong_type(record_, "struct " + std::string(record_name), record_where);
    }
    // A longer array is rejected, not truncated: 13 elements for an item give "invalid length 13,
    // expected struct TrayItem with at most 12 elements at items[0]".
    if (record_.is_array() && record_.size() > count_) {
      return with_place("invalid length " + std::to_string(record_.size()) + ", expected struct " +
                            std::string(record_name) + " with at most " + std::to_string(count_) +
                            " elements",
                        record_where);
    }
    return std::nullopt;
  }

 private:
  const json& record_;
  const char* const* names_;
  std::size_t count_;
};

using Error = std::optional<std::string>;

Error read_text(const Fields& f, std::size_t i, const std::string& where,
                std::optional<std::string>& out) {
  const json* v = f.get(i);
  // Missing and null both leave `out` untouched, so the field keeps what it held.
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) return wrong_type(*v, "a string", f.where(where, i));
  out = v->get<std::string>();
  return std::nullopt;
}

Error read_required_text(const Fields& f, std::size_t i, const std::string& where,
                         std::string& out) {
  std::optional<std::string> text;
  if (auto e = read_text(f, i, where, text)) return e;
  // The message names `title`, the table's first field, which matches the only index this is
  // called with.
  if (!text) return with_place(std::string("missing field `") + kItemFields[0] + "`", where);
  out = std::move(*text);
  return std::nullopt;
}

Error read_u8(const json& v, const std::string& where, uint8_t& out) {
  // Only a JSON integer passes; 40.0 is a float and fails as the wrong type even though it is
  // whole. 300 gives "invalid value: integer `300`, expected u8" followed by its place.
  if (v.is_number_unsigned()) {
    const auto n = v.get<uint64_t>();
    if (n > 255)
      return with_place("invalid value: integer `" + std::to_string(n) + "`, expected u8", where);
    out = static_cast<uint8_t>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    // nlohmann keeps non-negative integers unsigned; a signed one here is negative.
    return with_place(
        "invalid value: integer `" + std::to_string(v.get<int64_t>()) + "`, expected u8", where);
  }
  return wrong_type(v, "u8", where);
}

Error read_optional_u8(const Fields& f, std::size_t i, const std::string& where,
                       std::optional<uint8_t>& out) {
  const json* v = f.get(i);
  // Missing or null leaves `out` empty rather than 0.
  if (v == nullptr || v->is_null()) return std::nullopt;
  uint8_t n = 0;
  if (auto e = read_u8(*v, f.where(where, i), n)) return e;
  out = n;
  return std::nullopt;
}

Error read_f32(const Fields& f, std::size_t i, const std::string& where,
               std::optional<float>& out) {
  const json* v = f.get(i);
  if (v == nullptr || v->is_null()) return std::nullopt;
  // Integers and floats are both taken; the double is narrowed by to_f32, so 1e39 becomes
  // infinity, which the writer later emits as null.
  if (!v->is_number()) return wrong_type(*v, "f32", f.where(where, i));
  out = to_f32(v->get<double>());
  return std::nullopt;
}

Error read_bool(const Fields& f, std::size_t i, const std::string& where, bool& out) {
  const json* v = f.get(i);
  // Missing keeps the default false; unlike the other readers, a null is not skipped and fails the
  // type test.
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) return wrong_type(*v, "a boolean", f.where(where, i));
  out = v->get<bool>();
  return std::nullopt;
}

Error gauge_parse(const json& record, const std::string& where, Gauge& g) {
  Fields f(record, kGaugeFields);
  // Runs before any get(), which needs an object or an array.
  if (auto e = f.shape_error(where, "Gauge")) return e;
  {
    std::optional<std::string> letter;
    if (auto e = read_text(f, 0, where, letter)) return e;
    if (!letter) return with_place("missing field `letter`", where);
    g.letter = std::move(*letter);
  }
  // The level is required: missing is reported here, while a null reaches read_u8 and fails as the
  // wrong type.
  const json* level = f.get(1);
  if (level == nullptr) return with_place("missing field `level`", where);
  if (auto e = read_u8(*level, f.where(where, 1), g.level)) return e;
  if (auto e = read_f32(f, 2, where, g.pace)) return e;
  if (auto e = read_f32(f, 3, where, g.mark)) return e;
  if (auto e = read_text(f, 4, where, g.text)) return e;
  return read_text(f, 5, where, g.reset);
}

Error item_parse(const json& record, const std::string& where, TrayItem& item) {
  Fields f(record, kItemFields);
  if (auto e = f.shape_error(where, "TrayItem")) return e;
  if (auto e = read_required_text(f, 0, where, item.title)) return e;
  if (auto e = read_optional_u8(f, 1, where, item.level)) return e;
  if (auto e = read_f32(f, 2, where, item.pace)) return e;
  if (auto e = read_text(f, 3, where, item.tip)) return e;
  if (auto e = read_text(f, 4, where, item.lead)) return e;
  if (auto e = read_bool(f, 5, where, item.used)) return e;
  if (auto e = read_bool(f, 6, where, item.grey)) return e;
  // Only a present value is read; null is passed on and rejected as not a sequence, and an absent
  // key leaves the list empty.
  if (const json* gauges = f.get(7)) {
    if (auto e = gauges_parse(*gauges, f.where(where, 7), item.gauges)) return e;
  }
  if (auto e = read_text(f, 8, where, item.name)) return e;
  if (auto e = read_text(f, 9, where, item.tail)) return e;
  if (auto e = read_text(f, 10, where, item.id)) return e;
  // Any JSON other than null is kept as it came, without checks.
  if (const json* start = f.get(11); start != nullptr && !start->is_null()) item.start = *start;
  return std::nullopt;
}

// The shortest decimal that reads back as the same 32-bit float; null when not finite.
void f32_write(std::string& out, const std::optional<float>& v) {
  if (!v || !std::isfinite(*v)) {
    out += "null";
    return;
  }
  char buf[64];
  // Without a precision argument, to_chars gives the shortest text that reads back as the same
  // float, e.g. 0.1f as "0.1" rather than the double's longer digits.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v);
  if (ec != std::errc()) {
    out += "null";
    return;
  }
  // "1e+38" and "1e-05" become "1e38" and "1e-5".
  const char* stop = end;
  // Copies up to and including 'e', then rewrites the exponent: a '+' is dropped, a '-' kept, and
  // leading zeros removed while leaving at least one digit. For "1e-05": "1e", then "-", the 0 is
  // skipped and "5" appended, giving "1e-5".
  for (const char* p = buf; p != stop; ++p) {
    out += *p;
    if (*p != 'e') continue;
    ++p;
    if (p != stop && (*p == '+' || *p == '-')) {
      if (*p == '-') out += '-';
      ++p;
    }
    while (p + 1 < stop && *p == '0') ++p;
    out.append(p, stop);
    break;
  }
}

void optional_text_write(std::string& out, const std::optional<std::string>& v) {
  if (v) {
    json_write_string(out, *v);
  } else {
    out += "null";
  }
}

// The key is written without escaping, so only plain literal keys belong here.
void key_write(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

bool gauge_equal(const Gauge& a, const Gauge& b) {
  // Optional floats are equal when both are absent or both hold the same number; 0.0 and -0.0
  // count as equal.
  return a.letter == b.letter && a.level == b.level && a.pace == b.pace && a.mark == b.mark &&
         a.text == b.text && a.reset == b.reset;
}

bool item_equal(const TrayItem& a, const TrayItem& b) {
  // Scalar fields, presence of start and gauge count are checked first, so the loop below can
  // index both gauge lists.
  if (a.title != b.title || a.level != b.level || a.pace != b.pace || a.tip != b.tip ||
      a.lead != b.lead || a.used != b.used || a.grey != b.grey || a.name != b.name ||
      a.tail != b.tail || a.id != b.id || a.start.has_value() != b.start.has_value() ||
      a.gauges.size() != b.gauges.size()) {
    return false;
  }
  // Both sides hold a start here, because presence was compared above.
  if (a.start && !(*a.start == *b.start)) return false;
  for (std::size_t i = 0; i < a.gauges.size(); ++i) {
    if (!gauge_equal(a.gauges[i], b.gauges[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> gauges_parse(const json& value, const std::string& where,
                                        std::vector<Gauge>& out) {
  // Gauges go into a local list and are moved to `out` only when all of them read, so `out` is
  // unchanged on error. Messages name the element, e.g. "at items[0].gauges[1].level".
  if (!value.is_array()) return wrong_type(value, "a sequence", where);
  std::vector<Gauge> gauges;
  gauges.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    Gauge g;
    if (auto e = gauge_parse(value[i], where + "[" + std::to_string(i) + "]", g)) return e;
    gauges.push_back(std::move(g));
  }
  out = std::move(gauges);
  return std::nullopt;
}

TrayItemsParsed tray_items_parse(const json& value) {
  TrayItemsParsed result;
  if (!value.is_array()) {
    result.error = wrong_type(value, "a sequence", "items");
    return result;
  }
  result.items.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    TrayItem item;
    // The first bad item ends the read and the items read so far are dropped, so a failed result
    // never carries a partial list. An empty array reads as an empty list with no error.
    if (auto e = item_parse(value[i], "items[" + std::to_string(i) + "]", item)) {
      result.items.clear();
      result.error = std::move(*e);
      return result;
    }
    result.items.push_back(std::move(item));
  }
  return result;
}

bool tray_items_equal(const std::vector<TrayItem>& a, const std::vector<TrayItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!item_equal(a[i], b[i])) return false;
  }
  return true;
}

std::string tray_items_to_json(const std::vector<TrayItem>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TrayItem& item = items[i];
    if (i > 0) out += ',';
    out += "{\"title\":";
    json_write_string(out, item.title);
    out += ",\"level\":";
    // The level as a plain integer 0..255, or null when absent.
    out += item.level ? std::to_string(*item.level) : "null";
    out += ",\"pace\":";
    f32_write(out, item.pace);
    out += ",\"tip\":";
    optional_text_write(out, item.tip);
    out += ",\"lead\":";
    optional_text_write(out, item.lead);
    // used and grey are written in every item, as is the gauges array, even when empty.
    out += item.used ? ",\"used\":true" : ",\"used\":false";
    out += item.grey ? ",\"grey\":true" : ",\"grey\":false";
    out += ",\"gauges\":[";
    for (std::size_t j = 0; j < item.gauges.size(); ++j) {
      const Gauge& g = item.gauges[j];
      if (j > 0) out += ',';
      out += "{\"letter\":";
      json_write_string(out, g.letter);
      out += ",\"level\":" + std::to_string(g.level) + ",\"pace\":";
      f32_write(out, g.pace);
      out += ",\"mark\":";
      f32_write(out, g.mark);
      // Gauge texts are left out when absent, unlike tip and lead, which are written as null.
      if (g.text) {
        out += ',';
        key_write(out, "text");
        json_write_string(out, *g.text);
      }
      if (g.reset) {
        out += ',';
        key_write(out, "reset");
        json_write_string(out, *g.reset);
      }
      out += '}';
    }
    out += ']';
    // name, tail and id are written in this order, each only when present.
    const std::pair<const char*, const std::optional<std::string>*> tails[] = {
        {"name", &item.name}, {"tail", &item.tail}, {"id", &item.id}};
    for (const auto& [key, text] : tails) {
      if (!*text) continue;
      out += ',';
      key_write(out, key);
      json_write_string(out, **text);
    }
    if (item.start) {
      out += ',';
      key_write(out, "start");
      // start is written as its JSON dump, passed through unchanged.
      out += json_dump(*item.start);
    }
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace tally
