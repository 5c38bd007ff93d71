/*
 * Turns the Grok agent's billing answer into the fixed Grok answer object, and its error members
 * into short texts. Numbers and times are accepted as JSON numbers or as texts, and decimal texts
 * are read with from_chars so the locale never matters. The period name comes from the tool's
 * period type or, failing that, from the span between start and end. grok_billing_parse falls back
 * from the current period to the config's billing-period members, and from creditUsagePercent to
 * used divided by monthlyLimit.
 */
#include "readers/grok/grok_billing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/answer_text.h"
#include "core/answer_values.h"
#include "util/json_access.h"
#include "util/local_time.h"
#include "util/saturate.h"
#include "util/utf8.h"

namespace tally {

namespace {

// A week in seconds; kSlack lets a span miss a week or a day by up to 3600 seconds, while a span
// 3601 seconds off does not match.
constexpr int64_t kWeek = 604800;
constexpr int64_t kSlack = 3601;
constexpr int64_t kMonthShortest = 2419200;     // 28 days
constexpr int64_t kMonthPastLongest = 2678401;  // 31 days and a second

// A decimal number filling the whole text: an optional sign, digits with an optional
// fraction, an optional exponent. Read without the process locale.
std::optional<double> decimal_text_parse(std::string_view text) {
  std::string_view body = text;
  // The sign is skipped only to test the first real character.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  // "inf" and "nan" are not decimal numbers.
  if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.')) {
    return std::nullopt;
  }
  // from_chars accepts a leading minus but not a plus, so only the plus is removed.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // Trailing text such as "12abc" rejects the whole value, and an out-of-range value fails through
  // ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A time text of the RFC 3339 form: one that ends in a zone ("Z" or "+hh:mm").
bool has_zone(std::string_view text) {
  if (text.empty()) return false;
  // Example: a text ending in "+01:00" has the sign six characters from the end and the colon
  // three from the end.
  if (text.back() == 'Z' || text.back() == 'z') return true;
  return text.size() >= 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') &&
         text[text.size() - 3] == ':';
}

// A number of the answer: the value, or its member `val`; a JSON number or a text that,
// trimmed, is a decimal number.
std::optional<double> grok_number_check(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_object()) {
    // An object without val stays as it is and yields nothing below.
    if (const json* val = at(value, "val")) value = val;
  }
  if (value->is_number()) return value->get<double>();
  // Text is trimmed first, so " 42 " reads as 42.
  if (const std::string* t = text(value)) return decimal_text_parse(trim_white_space(*t));
  return std::nullopt;
}

json integer_or_null(const std::optional<int64_t>& value) {
  return value ? json(*value) : json(nullptr);
}

// The text without control characters, at most `max` characters of it.
std::string control_free(std::string_view text, std::size_t max) {
  std::string out;
  std::size_t kept = 0;
  // The lossy decode keeps invalid UTF-8 from failing the text; max counts characters, not bytes.
  for (char32_t c : utf8_to_u32(utf8_decode_lossy(text))) {
    if (is_control(c)) continue;
    // The limit is checked after controls are skipped, so control characters never use up the
    // budget.
    if (kept == max) break;
    utf8_append(out, c);
    ++kept;
  }
  return out;
}

std::string period_name(const json* current, const std::optional<int64_t>& start,
                        const std::optional<int64_t>& end) {
  if (const std::string* type = text(at(current, "type"))) {
    std::string_view word = *type;
    constexpr std::string_view kPrefix = "USAGE_PERIOD_TYPE_";
    while (word.substr(0, kPrefix.size()) == kPrefix) word.remove_prefix(kPrefix.size());
    std::string lower(word);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // An empty word or "unspecified" falls through to the guess from the span.
    if (!lower.empty() && lower != "unspecified") return lower;
  }
  if (!start || !end) return "unknown";
  // The subtractions saturate, so extreme times cannot overflow. Example: a span of 30 days is
  // monthly, and spans from 28 days up to exactly 31 days count as monthly.
  const int64_t span = sat_sub(*end, *start);
  if (std::llabs(sat_sub(span, kWeek)) < kSlack) return "weekly";
  if (std::llabs(sat_sub(span, kSecsPerDay)) < kSlack) return "daily";
  if (span >= kMonthShortest && span < kMonthPastLongest) return "monthly";
  return "unknown";
}

json tier_of(const json& result) {
  const json* tier = at(&result, "subscription_tier");
  // The snake_case member is tried first and the camelCase one only when it is absent.
  if (tier == nullptr) tier = at(&result, "subscriptionTier");
  const std::string* t = text(tier);
  if (t == nullptr) return nullptr;
  return control_free(*t, 40);
}

Outcome format_changed(const json& result, const json* config) {
  std::string detail;
  // The keys are listed so the error shows which members actually arrived.
  if (config != nullptr && config->is_object()) detail = " / config: " + json_key_list(*config);
  return Outcome::failure("grok: format changed, fields " + json_key_list(result) + detail);
}

// Whether the lower-cased text speaks of a missing sign-in.
bool says_signed_out(std::string_view lower) {
  for (std::string_view phrase : {"authentication required", "grok login", "not authenticated",
                                  "unauthorized", "not logged in"}) {
    // A plain substring match on the text, which the caller has already lower-cased.
    if (lower.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

std::string member_text(const json& error, std::string_view key) {
  const json* value = at(&error, key);
  if (value == nullptr) return {};
  if (const std::string* t = text(value)) return *t;
  // A member that is not text, such as an object or number, is shown as its JSON dump.
  return json_dump(*value);
}

}  // namespace

std::optional<int64_t> grok_time_parse(const json* value) {
  std::optional<double> number;
  if (value == nullptr) return std::nullopt;
  if (const std::string* t = text(value)) {
    // Only texts with a zone are read as date-times; any other text, or a zoned text that fails,
    // is tried as a decimal number.
    if (has_zone(*t)) {
      // Milliseconds are floored to whole seconds, so times before the epoch round down.
      if (auto ms = datetime_text_parse(*t)) number = std::floor(*ms / 1000.0);
    }
    if (!number) number = decimal_text_parse(*t);
  } else if (value->is_number()) {
    number = value->get<double>();
  }
  if (!number) return std::nullopt;
  double seconds = *number;
  // Example: a value of 1.5e12 is taken as milliseconds and becomes 1.5e9 seconds.
  if (seconds > kUnixMsAbove) seconds /= 1000.0;
  return f64_to_int_sat<int64_t>(seconds);
}

Outcome grok_billing_parse(const json& result) {
  const json* config = at(&result, "config");
  if (!result.is_object() || config == nullptr || !config->is_object()) {
    return format_changed(result, config);
  }
  const json* current = at(config, "currentPeriod");
  // A currentPeriod that is not an object is treated as absent, so the config's billing-period
  // members are used.
  if (current != nullptr && !current->is_object()) current = nullptr;

  std::optional<int64_t> start = grok_time_parse(at(current, "start"));
  if (!start) start = grok_time_parse(at(config, "billingPeriodStart"));
  std::optional<int64_t> end = grok_time_parse(at(current, "end"));
  if (!end) end = grok_time_parse(at(config, "billingPeriodEnd"));

  std::optional<double> used = grok_number_check(at(config, "creditUsagePercent"));
  if (!used) {
    const auto limit = grok_number_check(at(config, "monthlyLimit"));
    const auto spent = grok_number_check(at(config, "used"));
    // Example: 25 used of a monthlyLimit of 200 gives 12.5; a zero or negative limit leaves the
    // percent unknown.
    if (limit && spent && *limit > 0) used = *spent / *limit * 100.0;
  }
  // Either a percent or an end is enough; the answer then carries null for whatever is missing.
  if (!used && !end) return format_changed(result, config);

  std::optional<double> used_percent;
  // A non-finite percent becomes null; the rest are clamped, so 130 is reported as 100.
  if (used && std::isfinite(*used)) used_percent = std::clamp(*used, 0.0, 100.0);
  const json* unified = at(config, "isUnifiedBillingUser");

  json answer = json::object();
  answer["tier"] = tier_of(result);
  answer["period"] = period_name(current, start, end);
  answer["periodStart"] = integer_or_null(start);
  answer["periodEnd"] = integer_or_null(end);
  answer["usedPercent"] = finite_or_null(used_percent);
  answer["onDemandCap"] = finite_or_null(grok_number_check(at(config, "onDemandCap")));
  answer["onDemandUsed"] = finite_or_null(grok_number_check(at(config, "onDemandUsed")));
  answer["prepaidBalance"] = finite_or_null(grok_number_check(at(config, "prepaidBalance")));
  // Only a boolean is kept; any other value becomes null.
  answer["unified"] = unified != nullptr && unified->is_boolean() ? *unified : json(nullptr);
  return Outcome::answer(std::move(answer));
}

std::string grok_error_text(const json& error) {
  const std::string message = member_text(error, "message");
  const std::string data = member_text(error, "data");
  // Message and data are joined with a space before the search, so a phrase in either one counts.
  if (says_signed_out(lower_full(utf8_decode_lossy(message + " " + data)))) {
    return "grok: not signed in";
  }
  const json* code = at(&error, "code");
  // -32601 is the JSON-RPC code for a method not found.
  if (code != nullptr && code->is_number_integer() && json_int64(*code) == -32601) {
    return "grok: format changed, method not found";
  }
  // Controls are removed and the text cut to 120 characters before the trim, so the result can end
  // up shorter than 120.
  std::string clean = trim_white_space(control_free(message, 120));
  return "grok: " + (clean.empty() ? std::string("error") : clean);
}

}  // namespace tally
