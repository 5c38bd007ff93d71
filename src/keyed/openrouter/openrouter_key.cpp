/*
 * Reads the provider's key answer into a cache value, then turns it into a limit window or balance
 * plus spend. openrouter_key_parse keeps the limit figures, a lowercased reset period and the
 * reset time of the key_limit budget. openrouter_reading_build shows the limit as a window when
 * the period is daily, weekly or monthly, and otherwise as a USD balance left. It also adds usage
 * as spend when usage is finite.
 */
#include "keyed/openrouter/openrouter_key.h"

#include "core/answer_values.h"
#include "core/reading_parts.h"
#include "keyed/keyed_answers.h"
#include "util/json_access.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr std::string_view kOpenRouterId = "openrouter";
constexpr std::string_view kOpenRouterLabel = "OpenRouter";

// The reset time of the first budget scoped to the key's limit, when it has one.
json key_limit_reset(const json& data) {
  const json* budgets = at(&data, "budgets");
  if (budgets == nullptr || !budgets->is_array()) return nullptr;
  for (const json& budget : *budgets) {
    if (!budget.is_object() || !text_is(at(&budget, "scope"), "key_limit")) continue;
    const std::string* resets = text(at(&budget, "resets_at"));
    // Only the first key_limit budget is looked at. If its reset time is missing or does not
    // parse, the result is null and later budgets are not tried.
    if (resets == nullptr) return nullptr;
    auto ms = datetime_text_parse(*resets);
    return ms ? json(*ms) : json(nullptr);
  }
  return nullptr;
}

json limit_reset_text(const json& data) {
  const std::string* reset = text(at(&data, "limit_reset"));
  if (reset == nullptr) return nullptr;
  std::string out = trim_white_space(*reset);
  for (char& c : out) {
    // Lowercasing lets period_of match words such as "Daily" or "WEEKLY" against its lowercase
    // forms.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Period {
  WindowKind kind;
  std::optional<double> mins;
};

std::optional<Period> period_of(const json* reset) {
  if (text_is(reset, "daily")) return Period{WindowKind::d, 1440};
  if (text_is(reset, "weekly")) return Period{WindowKind::w, 10080};
  // A monthly period has no fixed length, so its minutes stay empty.
  if (text_is(reset, "monthly")) return Period{WindowKind::mo, std::nullopt};
  return std::nullopt;
}

}  // namespace

Outcome openrouter_key_parse(const KeyedAnswer& answer, std::string_view) {
  if (auto failure =
          http_status_failure(answer.status, answer.body, kOpenRouterLabel, kOpenRouterId)) {
    return Outcome::failure(*failure);
  }
  const json* data = at(&answer.body, "data");
  if (data == nullptr || !data->is_object() ||
      (!finite(at(data, "usage")) && !finite(at(data, "limit")))) {
    return Outcome::failure(unexpected_answer_text(kOpenRouterId, answer.body));
  }
  json out = json::object();
  out["limit"] = finite_or_null(at(data, "limit"));
  out["limit_remaining"] = finite_or_null(at(data, "limit_remaining"));
  out["limit_reset"] = limit_reset_text(*data);
  out["usage"] = finite_or_null(at(data, "usage"));
  out["usage_monthly"] = finite_or_null(at(data, "usage_monthly"));
  out["resets_at"] = key_limit_reset(*data);
  return Outcome::answer(std::move(out));
}

SourceReading openrouter_reading_build(const json& value, double now_ms) {
  SourceReading r;
  const auto limit = finite(at(&value, "limit"));
  const auto remaining = finite(at(&value, "limit_remaining"));
  // A limit of zero or less, or a missing remaining figure, shows no limit at all; this also keeps
  // the division below from dividing by zero.
  if (limit && *limit > 0 && remaining) {
    if (auto period = period_of(at(&value, "limit_reset"))) {
      // For example, 2.5 remaining of a limit of 10 gives 2.5 / 10 * 100 = 25 percent left.
      window_push(
          r.windows, now_ms,
          WindowFields{"openrouter:key", period->kind, percent_left(*remaining / *limit * 100),
                       finite(at(&value, "resets_at")), std::nullopt, period->mins,
                       "openrouter:main"});
    } else {
      r.balances.push_back(Balance{"openrouter:key-left", *remaining, "money", "USD"});
    }
    // The depleted flag applies to both the window form and the balance form.
    if (*remaining <= 0) flag_add(r.detail, "credits_depleted");
  }
  if (auto usage = finite(at(&value, "usage"))) {
    r.spend.push_back(Spend{"openrouter:usage", *usage, "USD", std::nullopt});
  }
  return r;
}

}  // namespace tally
