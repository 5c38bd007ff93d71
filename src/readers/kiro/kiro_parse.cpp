/*
 * Turns the text the Kiro tool prints into an answer object. Both streams are decoded lossily and
 * joined, terminal escapes and carriage returns are stripped, and a lower-case copy is kept for
 * the phrase checks. Login, admin and unavailable phrases are checked first, in that order, and
 * each ends the parse with a failure. After that, either the "covered" pair or the usage bar must
 * be found. The plan, reset, bonus and overage fields are optional and become null when missing.
 * All patterns go through one compiled cache.
 */
#include "readers/kiro/kiro_parse.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/answer_values.h"
#include "reports/crash_hook.h"
#include "util/local_time.h"
#include "util/regex.h"
#include "util/saturate.h"
#include "util/utf8.h"

namespace tally {

namespace {

// Terminal escapes: control sequences, and window-title sequences that end in BEL.
constexpr std::string_view kEscape = R"(\x1B\[[0-9;?]*[A-Za-z]|\x1B\][^\x07]*\x07)";
// These phrases are matched against the lower-cased text, so they are written in lower case.
constexpr std::string_view kLogin =
    "not logged in|login required|log in with kiro-cli login|login session has expired|"
    "failed to initialize auth portal";
// Example: "(12.5 of 50 covered" captures 12.5 used and 50 limit.
constexpr std::string_view kCovered = R"(\((\d+(?:\.\d+)?)\s+of\s+(\d+(?:\.\d+)?)\s+covered)";
// Example: "████ 40%" captures 40; up to three digits follow the bar.
constexpr std::string_view kBar = R"(█+\s*(\d{1,3})%)";
constexpr std::string_view kEstimatedPlan =
    R"(Estimated Usage[ \t]*\|[^\n|]*\|[ \t]*([A-Z][A-Z0-9 +]+))";
// With (?m), ^ and $ match at each line; the lazy capture leaves out trailing blanks and stops
// before a '|'.
constexpr std::string_view kPlanLine = R"((?m)^[ \t]*Plan:[ \t]*([^|\n]+?)[ \t]*(?:\||$))";
constexpr std::string_view kPlanColumn = R"(\|[ \t]*(KIRO[ \t]+[A-Z0-9+]+(?:[ \t]+[A-Z0-9+]+)*))";
// Two forms: a full year-month-day date, or a month/day with no year.
constexpr std::string_view kReset = R"(resets on (\d{4}-\d{2}-\d{2}|\d{2}/\d{2}))";
constexpr std::string_view kBonus = R"(Bonus credits:\s*(\d+(?:\.\d+)?)/(\d+(?:\.\d+)?))";
constexpr std::string_view kBonusDays = R"(expires in (\d+) days?)";
// Case-insensitive; read only when overages are reported as enabled.
constexpr std::string_view kCreditsUsed = R"((?i)Credits used:\s*(\d+(?:\.\d+)?))";

// A fixed pattern of this reader, compiled once; one that does not compile is a fault of
// the program itself.
const Regex& kiro_regex(std::string_view pattern) {
  // A null result means the pattern did not compile.
  const Regex* re = regex_cached(pattern);
  if (re == nullptr) fatal_error("kiro regex");
  return *re;
}

// A decimal capture as a finite number. Parsed without the process locale; captures in
// digits other than ASCII ones (which \d also takes) count as missing.
std::optional<double> capture_number(std::string_view text) {
  double value = 0;
  // The fixed format takes no exponent, so "1e3" stops at the 'e' and fails the whole-text check
  // below.
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Base 10; a value above the uint32_t range fails with an out-of-range error and gives nothing.
std::optional<uint32_t> capture_u32(std::string_view text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

json json_number_or_null(const std::optional<double>& value) {
  return value ? json(*value) : json(nullptr);
}

std::optional<RegexMatch> first_match(std::string_view pattern, std::string_view text) {
  return kiro_regex(pattern).find(text);
}

// The plan name: the first of the three places the screen shows it.
json plan_find(std::string_view text) {
  // The first pattern that matches wins, so the estimated-usage row outranks a "Plan:" line, which
  // outranks a table column.
  for (std::string_view pattern : {kEstimatedPlan, kPlanLine, kPlanColumn}) {
    if (auto m = first_match(pattern, text)) {
      return trim_white_space(m->group(text, 1));
    }
  }
  return nullptr;
}

json reset_find(std::string_view text, int64_t now_ms) {
  auto m = first_match(kReset, text);
  if (!m) return nullptr;
  const std::string_view when = m->group(text, 1);
  // A dash means a full date with its own year; otherwise the capture is month/day and the year is
  // inferred.
  if (when.find('-') != std::string_view::npos) {
    auto ms = datetime_text_parse(when);
    return ms ? json(f64_to_int_sat<int64_t>(*ms)) : json(nullptr);
  }
  const std::size_t slash = when.find('/');
  auto month = capture_u32(when.substr(0, slash));
  auto day = capture_u32(when.substr(slash + 1));
  if (!month || !day) return nullptr;
  // The UTC year of now_ms. This year and the next are tried, so "01/05" read in late December
  // resolves to January 5 of the following year.
  const int64_t year = civil_from_days(floor_div(now_ms, kMsPerDay)).year;
  auto at = date_list_any_after(*month, *day, {year, sat_add(year, int64_t{1})}, now_ms);
  return at ? json(*at) : json(nullptr);
}

}  // namespace

std::optional<int64_t> date_list_any_after(uint32_t month, uint32_t day,
                                           const std::vector<int64_t>& years, int64_t now_ms) {
  for (int64_t year : years) {
    // Impossible dates are skipped for that year, so 02/29 resolves only in a leap year.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) continue;
    // Days since the epoch times ms per day gives 00:00 UTC of that date; the multiply saturates
    // instead of overflowing.
    const int64_t at = sat_mul(days_from_civil(year, month, day), kMsPerDay);
    if (at > now_ms) return at;
  }
  return std::nullopt;
}

bool kiro_v2_rejected(std::string_view stdout_text, std::string_view stderr_text) {
  // Both texts must appear in the same stream; either alone does not count as a rejection.
  auto names_both = [](std::string_view s) {
    return s.find("unexpected argument") != std::string_view::npos &&
           s.find("--v2") != std::string_view::npos;
  };
  return names_both(stderr_text) || names_both(stdout_text);
}

Outcome kiro_usage_parse(std::string_view stdout_text, std::string_view stderr_text,
                         int64_t now_ms) {
  std::string raw = utf8_decode_lossy(stdout_text);
  // The newline keeps stdout's last line from running into stderr's first line.
  raw += '\n';
  raw += utf8_decode_lossy(stderr_text);
  // If the replacement fails, the text is kept with its escapes rather than dropped.
  std::string text = kiro_regex(kEscape).replace_all(raw, "").value_or(raw);
  // Carriage returns are removed so line-anchored patterns match CRLF output.
  std::erase(text, '\r');
  const std::string lower = lower_full(text);

  // The failure phrases are checked before any numbers, so a login message wins even when usage
  // figures were also printed.
  if (kiro_regex(kLogin).search(lower)) return Outcome::failure("kiro: not logged in");
  if (lower.find("managed by admin") != std::string::npos ||
      lower.find("managed by your admin") != std::string::npos) {
    return Outcome::failure("kiro: plan managed by admin");
  }
  if (lower.find("could not retrieve usage information") != std::string::npos) {
    return Outcome::failure("kiro: usage not available");
  }

  json used = nullptr;
  json limit = nullptr;
  if (auto m = first_match(kCovered, text)) {
    auto u = capture_number(m->group(text, 1));
    auto l = capture_number(m->group(text, 2));
    // Used and limit are set together or not at all; one bad capture leaves both null.
    if (u && l) {
      used = *u;
      limit = *l;
    }
  }
  json gauge = nullptr;
  if (auto m = first_match(kBar, text))
    gauge = json_number_or_null(capture_number(m->group(text, 1)));
  // Neither the covered pair nor the bar means the screen was not understood; the other fields
  // alone are not enough.
  if (used.is_null() && gauge.is_null()) {
    return Outcome::failure("kiro: unexpected answer, fields none");
  }

  json bonus_used = nullptr;
  json bonus_limit = nullptr;
  if (auto m = first_match(kBonus, text)) {
    auto u = capture_number(m->group(text, 1));
    auto l = capture_number(m->group(text, 2));
    if (u && l) {
      bonus_used = *u;
      bonus_limit = *l;
    }
  }
  json bonus_days = nullptr;
  if (auto m = first_match(kBonusDays, text)) {
    bonus_days = json_number_or_null(capture_number(m->group(text, 1)));
  }
  json overage = nullptr;
  if (lower.find("overages: enabled") != std::string::npos) {
    if (auto m = first_match(kCreditsUsed, text)) {
      overage = json_number_or_null(capture_number(m->group(text, 1)));
    }
  }

  // Every member is written, null where nothing was found, so readers of the answer can rely on
  // all keys existing.
  json answer = json::object();
  answer["plan"] = plan_find(text);
  answer["used"] = std::move(used);
  answer["limit"] = std::move(limit);
  answer["gauge_pct"] = std::move(gauge);
  answer["resets_at"] = reset_find(text, now_ms);
  answer["bonus_used"] = std::move(bonus_used);
  answer["bonus_limit"] = std::move(bonus_limit);
  answer["bonus_days"] = std::move(bonus_days);
  answer["overage_used"] = std::move(overage);
  return Outcome::answer(std::move(answer));
}

}  // namespace tally
