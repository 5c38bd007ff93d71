/*
 * Turns the parsed answer of one source into a SourceReading: limit windows with their percent
 * left, plus balances, used amounts, a plan label, detail flags and a renewal time. reading_build
 * finds the source id in a table of mapping functions and calls the matching one, and only for
 * JSON objects. Each mapping reads members through small helpers that yield nothing for a missing
 * or wrongly typed member, so a member that is absent or malformed drops just that window or
 * balance instead of failing the reading. Windows go through window_push, and number_text_format
 * writes numbers that become part of window ids.
 */
#include "core/reading_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "core/answer_text.h"
#include "core/answer_values.h"
#include "util/local_time.h"
#include "util/saturate.h"

namespace tally {

namespace {

// Used by the Copilot mapping to step from the start of one month into the next.
constexpr double kMsPerDay = 86400000.0;

// The member of an object; nothing for no value, a value that is not an object or a
// missing member.
const json* at(const json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

// Walks a path of keys; once a step is missing, every later step gets null and yields null, so
// at(value, {"quotaSummary", "groups"}) is null when either member is absent.
const json* at(const json& value, std::initializer_list<std::string_view> keys) {
  const json* current = &value;
  for (std::string_view key : keys) current = at(current, key);
  return current;
}

std::optional<double> number(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Rejects infinities and NaN that a json number may hold, on top of what number rejects.
std::optional<double> finite(const json* value) {
  const auto n = number(value);
  if (n && std::isfinite(*n)) return n;
  return std::nullopt;
}

// Excludes zero as well, so every value taken through this and later used as a divisor (a max,
// limit or monthly allowance) never divides by zero.
std::optional<double> positive(const json* value) {
  const auto n = finite(value);
  if (n && *n > 0) return n;
  return std::nullopt;
}

const std::string* text(const json* value) {
  if (value == nullptr || !value->is_string()) return nullptr;
  return &value->get_ref<const std::string&>();
}

bool text_is(const json* value, std::string_view expected) {
  const std::string* t = text(value);
  return t != nullptr && *t == expected;
}

// The percent left of a value: its floor (with a little slack for rounding), 0 to 100.
uint32_t percent_left(double percent) {
  // For example, 100 - 37.5 gives 62. A sum that should be 100 but comes out as 99.9999999999 gets
  // the 1e-9 slack and floors to 100. Values below 0 or above 100 clamp to the ends.
  return f64_to_int_sat<uint32_t>(std::clamp(std::floor(percent + 1e-9), 0.0, 100.0));
}

std::optional<double> seconds_to_ms(const json* value) {
  // Seconds since the epoch times 1000 gives milliseconds; a missing or non-finite value gives
  // nothing.
  const auto secs = finite(value);
  if (!secs) return std::nullopt;
  return *secs * 1000.0;
}

std::optional<double> later_than(std::optional<double> time, double now_ms) {
  // Only a time strictly after now is kept; a past or equal time becomes nothing.
  if (time && *time > now_ms) return time;
  return std::nullopt;
}

WindowKind kind_by_minutes(double mins) {
  // The bounds are 720 minutes (12 hours), 2880 (2 days) and 14400 (10 days). So 300 gives s, 1440
  // gives d, 10080 gives w and 43200 gives mo.
  if (mins <= 720) return WindowKind::s;
  if (mins <= 2880) return WindowKind::d;
  if (mins <= 14400) return WindowKind::w;
  return WindowKind::mo;
}

void flag_add(std::vector<std::string>& detail, std::string_view flag) {
  // Keeps each flag once, since several Codex entries may report the same one.
  if (std::find(detail.begin(), detail.end(), flag) == detail.end()) detail.emplace_back(flag);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Pushes fixed five-hour and seven-day windows, both grouped under "c:main". Then each model with
// a text name gets a weekly window with the id "c:m:<name>:w" in its own group. Models without a
// string name are skipped.
SourceReading claude_reading(const json& value, double now_ms) {
  SourceReading r;
  percent_window_push(r.windows, now_ms, at(&value, "fiveHour"), WindowKind::s, "c:5h", 300.0,
                      std::nullopt, "c:main");
  percent_window_push(r.windows, now_ms, at(&value, "sevenDay"), WindowKind::w, "c:w", 10080.0,
                      std::nullopt, "c:main");
  const json* models = at(&value, "models");
  if (models != nullptr && models->is_array()) {
    for (const json& model : *models) {
      const std::string* name = text(at(&model, "name"));
      if (name == nullptr) continue;
      percent_window_push(r.windows, now_ms, &model, WindowKind::w, "c:m:" + *name + ":w", 10080.0,
                          label_text_clean(at(&model, "name")), "c:m:" + *name);
    }
  }
  return r;
}

// For each of the primary and secondary windows, both a positive duration and a finite usedPercent
// are required. The id is the group id plus the raw duration as text, so key "codex" with 300
// minutes gives "x:codex:300". The kind comes from the minutes, and the percent left is 100 minus
// the percent used.
void codex_windows_push(SourceReading& r, double now_ms, const json& entry, const std::string& key,
                        const std::optional<std::string>& group) {
  const std::string group_id = "x:" + key;
  for (std::string_view which : {"primary", "secondary"}) {
    // A missing window makes every lookup below null, so positive fails and the window is skipped.
    const json* window = at(&entry, which);
    const json* duration = at(window, "windowDurationMins");
    const auto mins = positive(duration);
    const auto used = finite(at(window, "usedPercent"));
    if (!mins || !used) continue;
    window_push(r.windows, now_ms,
                {group_id + ":" + number_text_format(*duration), kind_by_minutes(*mins),
                 percent_left(100.0 - *used), seconds_to_ms(at(window, "resetsAt")), group, *mins,
                 group_id});
  }
}

void codex_flags_add(SourceReading& r, const json& entry) {
  // An exact "rate_limit_reached" maps as it is. Other texts match by suffix, so any text ending
  // in "credits_depleted" or "usage_limit_reached" gives that flag, and any other text gives none.
  if (const std::string* reached = text(at(&entry, "rateLimitReachedType"))) {
    if (*reached == "rate_limit_reached") {
      flag_add(r.detail, "rate_limit_reached");
    } else if (ends_with(*reached, "credits_depleted")) {
      flag_add(r.detail, "credits_depleted");
    } else if (ends_with(*reached, "usage_limit_reached")) {
      flag_add(r.detail, "usage_limit_reached");
    }
  }
  const json* spend = at(&entry, "spendControlReached");
  if (spend != nullptr && spend->is_boolean() && spend->get<bool>()) {
    flag_add(r.detail, "spend_control_reached");
  }
}

SourceReading codex_reading(const json& value, double now_ms) {
  SourceReading r;
  // The limits by their ids, in key order; a lone `rateLimits` counts as the entry "codex".
  static const std::string kLoneKey = "codex";
  std::vector<std::pair<const std::string*, const json*>> entries;
  const json* by_id = at(&value, "rateLimitsByLimitId");
  const json* lone = at(&value, "rateLimits");
  // The by-id object wins; the lone rateLimits becomes an entry only when there is no by-id
  // object.
  if (by_id != nullptr && by_id->is_object()) {
    for (auto it = by_id->begin(); it != by_id->end(); ++it) entries.emplace_back(&it.key(), &*it);
  } else if (lone != nullptr && lone->is_object()) {
    entries.emplace_back(&kLoneKey, lone);
  }

  // The plan comes from the lone rateLimits first, even when the by-id entries are used. Otherwise
  // it comes from the first entry that names one.
  r.plan = label_text_clean(at(lone, "planType"));
  for (std::size_t i = 0; !r.plan && i < entries.size(); ++i) {
    r.plan = label_text_clean(at(entries[i].second, "planType"));
  }

  for (const auto& [key, entry] : entries) {
    // Values of the by-id object may be of any type; only objects are read.
    if (!entry->is_object()) continue;
    std::optional<std::string> group;
    // The lone entry has no group. The others use their cleaned limitName, or else their key.
    if (*key != kLoneKey) {
      group = label_text_clean(at(entry, "limitName"));
      if (!group) group = label_text_clean(std::string_view(*key));
    }
    codex_windows_push(r, now_ms, *entry, *key, group);
    codex_flags_add(r, *entry);
  }

  // The reset count becomes a balance only when it is a positive number.
  if (const auto resets = positive(at(value, {"rateLimitResetCredits", "availableCount"}))) {
    r.balances.push_back(Balance{"x:resets", *resets, "resets", std::nullopt});
  }
  return r;
}

// How an Antigravity group is named in identifiers.
std::string antigravity_display_name(const json* name) {
  // A non-empty string is used as it is, and a non-zero number is formatted, so 3 gives "3". The
  // value true gives "true". An empty string, 0, false or a missing name all give an em dash.
  if (const std::string* t = text(name); t != nullptr && !t->empty()) return *t;
  if (const auto n = number(name); n && *n != 0) return number_text_format(*name);
  if (name != nullptr && name->is_boolean() && name->get<bool>()) return "true";
  return "\u2014";
}

void antigravity_bucket_push(SourceReading& r, double now_ms, const json* bucket,
                             const std::string& display, std::string_view suffix, WindowKind kind,
                             double mins, const std::optional<std::string>& group) {
  // A group that lacks this kind of bucket pushes no window for it.
  if (bucket == nullptr) return;
  const json* fraction_value = at(bucket, "remainingFraction");
  std::optional<double> resets;
  if (const std::string* reset_text = text(at(bucket, "resetTime"))) {
    resets = datetime_text_parse(*reset_text);
  }
  std::optional<double> fraction;
  // With no remainingFraction but a parsed resetTime, the bucket counts as used up (0 left). A
  // remainingFraction that is present but not a number gives no fraction, so the bucket is
  // skipped.
  if (fraction_value != nullptr) {
    fraction = number(fraction_value);
  } else if (resets) {
    fraction = 0.0;
  }
  if (!fraction) return;
  const std::string* bucket_id = text(at(bucket, "bucketId"));
  // A non-empty bucketId gives the id. Otherwise display name and suffix are used, so a weekly
  // bucket of group "Main" becomes "a:Main:w".
  std::string id = bucket_id != nullptr && !bucket_id->empty()
                       ? "a:" + *bucket_id
                       : "a:" + display + ":" + std::string(suffix);
  window_push(
      r.windows, now_ms,
      {std::move(id), kind, percent_left(*fraction * 100.0), resets, group, mins, "a:" + display});
}

SourceReading antigravity_reading(const json& value, double now_ms) {
  SourceReading r;
  const json* groups = at(value, {"quotaSummary", "groups"});
  if (groups != nullptr && groups->is_array()) {
    for (const json& g : *groups) {
      if (!g.is_object()) continue;
      const std::string display = antigravity_display_name(at(&g, "displayName"));
      const auto group = label_text_clean(std::string_view(display));
      // Each group keeps the first bucket marked "5h" and the first marked "weekly". The first
      // bucket with no window member stands in for the weekly one when none is marked. Buckets
      // with any other window value are ignored.
      const json* five_hour = nullptr;
      const json* weekly = nullptr;
      const json* unmarked = nullptr;  // the first bucket without a `window` member
      const json* buckets = at(&g, "buckets");
      if (buckets != nullptr && buckets->is_array()) {
        for (const json& bucket : *buckets) {
          if (!bucket.is_object()) continue;
          const json* window = at(&bucket, "window");
          if (window == nullptr) {
            if (unmarked == nullptr) unmarked = &bucket;
          } else if (five_hour == nullptr && text_is(window, "5h")) {
            five_hour = &bucket;
          } else if (weekly == nullptr && text_is(window, "weekly")) {
            weekly = &bucket;
          }
        }
      }
      if (weekly == nullptr) weekly = unmarked;
      antigravity_bucket_push(r, now_ms, five_hour, display, "5h", WindowKind::s, 300.0, group);
      antigravity_bucket_push(r, now_ms, weekly, display, "w", WindowKind::w, 10080.0, group);
    }
  }
  // The plan is the user tier's name, or else the plan info's planName.
  r.plan = label_text_clean(at(value, {"userStatus", "userTier", "name"}));
  if (!r.plan) {
    r.plan = label_text_clean(at(value, {"userStatus", "planStatus", "planInfo", "planName"}));
  }
  return r;
}

SourceReading manus_reading(const json& value, double now_ms) {
  SourceReading r;
  const auto refresh = finite(at(&value, "refresh_credits"));
  // Percent left is refresh over max, so 150 of 300 gives 50. The window is weekly (10080 minutes)
  // when refresh_interval says so, and daily (1440) otherwise.
  if (const auto max = positive(at(&value, "max_refresh_credits")); refresh && max) {
    const bool weekly = text_is(at(&value, "refresh_interval"), "weekly");
    auto resets = seconds_to_ms(at(&value, "next_refresh_time"));
    // A next_refresh_time of 0 means no reset time. The comparison is false when there is no value
    // at all.
    if (resets == 0.0) resets.reset();
    window_push(
        r.windows, now_ms,
        {"m:refresh", weekly ? WindowKind::w : WindowKind::d, percent_left(*refresh / *max * 100.0),
         resets, std::nullopt, weekly ? 10080.0 : 1440.0, "m:main"});
  }
  const auto period_end = seconds_to_ms(at(&value, "current_period_end"));
  const auto periodic = finite(at(&value, "periodic_credits"));
  // The monthly window is periodic over monthly credits, and a period end of 0 counts as no reset
  // time.
  if (const auto monthly = positive(at(&value, "pro_monthly_credits")); periodic && monthly) {
    window_push(
        r.windows, now_ms,
        {"m:month", WindowKind::mo, percent_left(*periodic / *monthly * 100.0),
         period_end == 0.0 ? std::nullopt : period_end, std::nullopt, std::nullopt, "m:main"});
  }
  if (const auto total = finite(at(&value, "total_credits"))) {
    // The refresh credits are taken out of the total when they fit, so a total of 1000 with 300
    // refresh gives 700. When refresh exceeds the total, the total is kept whole.
    const double amount = refresh && *refresh <= *total ? *total - *refresh : *total;
    r.balances.push_back(Balance{"m:credits", amount, "credits", std::nullopt});
  }
  // A missing period end also passes this test, and later_than then yields nothing.
  if (period_end != 0.0) r.renewsAt = later_than(period_end, now_ms);
  return r;
}

SourceReading kiro_reading(const json& value, double now_ms) {
  SourceReading r;
  r.plan = label_text_clean(at(&value, "plan"));
  std::optional<double> percent;
  const auto used = finite(at(&value, "used"));
  const auto limit = positive(at(&value, "limit"));
  // Used and limit give the percent left, so 30 used of 200 gives 85. Without them, gauge_pct is
  // read as the percent used.
  if (used && limit) {
    percent = (*limit - *used) / *limit * 100.0;
  } else if (const auto gauge = finite(at(&value, "gauge_pct"))) {
    percent = 100.0 - *gauge;
  }
  // resets_at is taken as it is, with no conversion from seconds, unlike the other sources.
  const auto resets = finite(at(&value, "resets_at"));
  if (percent) {
    const uint32_t left = percent_left(*percent);
    window_push(
        r.windows, now_ms,
        {"kiro:credits", WindowKind::mo, left, resets, std::nullopt, std::nullopt, "kiro:main"});
    // Out of credits even when the window itself has passed.
    if (left == 0) flag_add(r.detail, "credits_depleted");
  }
  const auto bonus_used = finite(at(&value, "bonus_used"));
  const auto bonus_limit = finite(at(&value, "bonus_limit"));
  if (bonus_used && bonus_limit) {
    // The bonus left is rounded to four decimals and floored at 0.
    const double amount = std::round((*bonus_limit - *bonus_used) * 10000.0) / 10000.0;
    r.balances.push_back(Balance{"kiro:bonus", amount > 0 ? amount : 0.0, "credits", std::nullopt});
  }
  if (const auto overage = finite(at(&value, "overage_used"))) {
    r.used.push_back(UsedAmount{"kiro:overage", *overage, "credits", WindowKind::mo});
  }
  r.renewsAt = later_than(resets, now_ms);
  return r;
}

SourceReading copilot_reading(const json& value, double now_ms) {
  SourceReading r;
  // A month's report is shown only during that month.
  if (!text_is(at(&value, "month"), month_key_format(now_ms))) return r;
  const auto ai_credits = json_number_get(at(value, {"ai_credits", "used"}));
  if (ai_credits) {
    r.used.push_back(UsedAmount{"copilot:ai-credits", *ai_credits, "ai_credits", WindowKind::mo});
  }
  const auto premium = json_number_get(at(value, {"premium_requests", "used"}));
  // Premium requests are added when there are no AI credits, or when they are above zero.
  if (premium && (!ai_credits || *premium > 0)) {
    r.used.push_back(
        UsedAmount{"copilot:premium-requests", *premium, "premium_requests", WindowKind::mo});
  }
  if (!r.used.empty()) {
    // Adding 32 days to the month's start always lands in the following month, since no month is
    // longer than 31 days. Taking that month's start then gives the renewal. For example, the
    // start of a 31-day month plus 32 days falls on the 2nd of the next month, which maps back to
    // its 1st.
    const double month_start_ms = static_cast<double>(month_start_secs(now_ms)) * 1000.0;
    const double next_month_ms =
        static_cast<double>(month_start_secs(month_start_ms + 32 * kMsPerDay)) * 1000.0;
    r.renewsAt = later_than(next_month_ms, now_ms);
  }
  return r;
}

SourceReading jetbrains_reading(const json& value, double now_ms) {
  SourceReading r;
  const auto resets = finite(at(&value, "resets_at"));
  const auto left = finite(at(&value, "left"));
  if (const auto limit = positive(at(&value, "limit")); left && limit) {
    const uint32_t pct = percent_left(*left / *limit * 100.0);
    const std::size_t before = r.windows.size();
    window_push(r.windows, now_ms,
                {"jetbrains:monthly", WindowKind::mo, pct, resets, std::nullopt,
                 finite(at(&value, "mins")), "jetbrains:main"});
    // The flag is set only when window_push actually added the window, which it checks by the size
    // growing.
    if (pct == 0 && r.windows.size() > before) flag_add(r.detail, "credits_depleted");
  }
  if (const auto topup = positive(at(&value, "topup_left"))) {
    r.balances.push_back(
        Balance{"jetbrains:topup", std::round(*topup * 100.0) / 100.0, "credits", std::nullopt});
  }
  r.renewsAt = later_than(resets, now_ms);
  return r;
}

using ReadingMapping = SourceReading (*)(const json& value, double now_ms);

// Maps a source id to the function that builds its reading.
struct MappingRow {
  std::string_view id;
  ReadingMapping build;
};

// One row per source whose answer has a reading. The keyed sources' rows (openrouter,
// deepseek, kimi, minimax, openai, anthropic) join this table with their answer parsers.
constexpr MappingRow kMappings[] = {
    {"c", claude_reading},        {"x", codex_reading},
    {"a", antigravity_reading},   {"g", grok_reading_build},
    {"m", manus_reading},         {"kiro", kiro_reading},
    {"copilot", copilot_reading}, {"jetbrains", jetbrains_reading},
};

}  // namespace

std::optional<SourceReading> reading_build(std::string_view source_id, const json& value,
                                           double now_ms) {
  // Non-object answers and ids missing from the table both give no reading.
  if (!value.is_object()) return std::nullopt;
  for (const MappingRow& row : kMappings) {
    if (row.id == source_id) return row.build(value, now_ms);
  }
  return std::nullopt;
}

// The window is skipped when the object or a finite used_percentage is missing. resets_at may be
// date-time text, which is parsed, or a number of seconds.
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

SourceReading grok_reading_build(const json& value, double now_ms) {
  SourceReading r;
  // Period bounds are in seconds. The length is rounded to whole minutes, so 604800 seconds gives
  // 10080. A length that is zero or negative is dropped.
  const auto resets = seconds_to_ms(at(&value, "periodEnd"));
  std::optional<double> period_mins;
  const auto start = finite(at(&value, "periodStart"));
  const auto end = finite(at(&value, "periodEnd"));
  if (start && end) {
    const double mins = std::round((*end - *start) / 60.0);
    if (mins > 0) period_mins = mins;
  }

  std::optional<WindowKind> kind;
  std::optional<double> mins;
  std::string suffix;
  const json* period = at(&value, "period");
  // A named period fixes the kind, and its default minutes apply when the bounds give none;
  // monthly has no default. Without a known name, the measured length chooses the kind. Its suffix
  // is "5h", "w" or the minute count, so 1440 gives "1440". With neither a known name nor a
  // length, no window is pushed.
  if (text_is(period, "weekly")) {
    kind = WindowKind::w;
    mins = period_mins.value_or(10080.0);
    suffix = "w";
  } else if (text_is(period, "daily")) {
    kind = WindowKind::d;
    mins = period_mins.value_or(1440.0);
    suffix = "d";
  } else if (text_is(period, "monthly")) {
    kind = WindowKind::mo;
    mins = period_mins;
    suffix = "mo";
  } else if (period_mins) {
    kind = kind_by_minutes(*period_mins);
    mins = period_mins;
    if (*period_mins == 300) {
      suffix = "5h";
    } else if (*period_mins == 10080) {
      suffix = "w";
    } else {
      suffix = integer_text_format(f64_to_int_sat<int64_t>(*period_mins));
    }
  }

  const auto used = finite(at(&value, "usedPercent"));
  if (kind && used) {
    window_push(
        r.windows, now_ms,
        {"g:" + suffix, *kind, percent_left(100.0 - *used), resets, std::nullopt, mins, "g:main"});
  }
  r.plan = label_text_clean(at(&value, "tier"));
  r.renewsAt = later_than(resets, now_ms);
  return r;
}

std::string number_text_format(const json& value) {
  if (!value.is_number()) return "undefined";
  const double x = value.get<double>();
  // Whole numbers below 9e15 in size are written as integers. Every other number goes through the
  // shortest scientific form.
  if (std::trunc(x) == x && std::fabs(x) < 9e15) {
    return integer_text_format(f64_to_int_sat<int64_t>(x));
  }
  // The shortest digits that read back as the same number, written without an exponent.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  if (res.ec != std::errc()) return "undefined";
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  // Rebuilds a plain decimal from the mantissa digits and the exponent. For example, 1.5e-03 gives
  // the digits "15" and point -2, which is written "0.0015". 1.25e+01 gives "125" with point 2,
  // written "12.5". 1e+20 gives "1" followed by 20 zeros.
  const std::size_t e = sci.find('e');
  if (e == std::string_view::npos) return std::string(sci);  // "nan", "inf"
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exp_text = sci.substr(e + 1);
  // The '+' is stripped because from_chars does not accept a leading plus sign.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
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
