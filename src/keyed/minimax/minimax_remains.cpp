/*
 * Reads the provider's per-model remaining percentages into a cache value and builds 5-hour and
 * weekly windows from it. minimax_remains_parse maps in-body error codes to failures and keeps the
 * plan name and each model entry that bucket_parse accepts. minimax_reading_build turns each
 * cached bucket into windows, taking the 5-hour length from the bucket's own start and end when
 * both are usable. minimax_time_ms normalises every timestamp to milliseconds, so answers in
 * seconds and in milliseconds cache alike.
 */
#include "keyed/minimax/minimax_remains.h"

#include <cmath>

#include "core/answer_text.h"
#include "core/reading_parts.h"
#include "keyed/keyed_answers.h"
#include "util/ascii.h"
#include "util/json_access.h"
#include "util/local_time.h"

namespace tally {

namespace {

constexpr std::string_view kMinimaxId = "minimax";
constexpr std::string_view kMinimaxLabel = "MiniMax";
// Status codes inside an answer that mean the key is not taken.
constexpr int64_t kKeyCodes[] = {1004, 2049};

json time_or_null(const json* value) {
  auto ms = minimax_time_ms(value);
  // A time that is not finite is stored as null, so the cache holds only usable times.
  return ms && std::isfinite(*ms) ? json(*ms) : json(nullptr);
}

std::optional<json> bucket_parse(const json& element) {
  auto name = label_text_clean(at(&element, "model_name"));
  if (!name) return std::nullopt;
  auto five = finite(at(&element, "current_interval_remaining_percent"));
  auto week = finite(at(&element, "current_weekly_remaining_percent"));
  // An entry needs a clean name and at least one of the two percentages; otherwise it is dropped.
  if (!five && !week) return std::nullopt;
  json out = json::object();
  out["name"] = *name;
  out["five"] = finite_or_null(five);
  out["five_start"] = time_or_null(at(&element, "start_time"));
  out["five_end"] = time_or_null(at(&element, "end_time"));
  out["week"] = finite_or_null(week);
  out["week_end"] = time_or_null(at(&element, "weekly_end_time"));
  return out;
}

json plan_of(const json& body) {
  // The first of these keys that holds clean label text wins, in this order; if none does, the
  // plan is null.
  for (std::string_view key : {"current_subscribe_title", "plan_name", "plan"}) {
    if (auto plan = label_text_clean(at(&body, key))) return *plan;
  }
  return nullptr;
}

}  // namespace

std::optional<double> minimax_time_ms(const json* value) {
  auto n = positive(value);
  if (!n) return std::nullopt;
  // A value above kUnixMsAbove is taken as already in milliseconds; anything at or below it is
  // seconds and is multiplied by 1000.
  return *n > kUnixMsAbove ? *n : *n * 1000;
}

Outcome minimax_remains_parse(const KeyedAnswer& answer, std::string_view) {
  if (answer.status == 200) {
    if (auto code = nonzero_code(at(answer.body, {"base_resp", "status_code"}))) {
      // Codes listed in kKeyCodes get the key-rejected text; any other nonzero code gets the
      // generic code text.
      for (int64_t key_code : kKeyCodes) {
        if (*code == key_code) return Outcome::failure(key_rejected_text(kMinimaxLabel));
      }
      return Outcome::failure(code_error_text(kMinimaxId, *code));
    }
  }
  if (auto failure = http_status_failure(answer.status, answer.body, kMinimaxLabel, kMinimaxId)) {
    return Outcome::failure(*failure);
  }
  const json* remains = at(&answer.body, "model_remains");
  if (remains == nullptr || !remains->is_array()) {
    return Outcome::failure(unexpected_answer_text(kMinimaxId, answer.body));
  }
  json buckets = json::array();
  for (const json& element : *remains) {
    if (auto bucket = bucket_parse(element)) buckets.push_back(std::move(*bucket));
  }
  // An empty list is a valid answer with no buckets. A non-empty list in which no entry parsed is
  // treated as an unexpected answer.
  if (!remains->empty() && buckets.empty()) {
    return Outcome::failure(unexpected_answer_text(kMinimaxId, answer.body));
  }
  json out = json::object();
  out["plan"] = plan_of(answer.body);
  out["buckets"] = std::move(buckets);
  return Outcome::answer(std::move(out));
}

SourceReading minimax_reading_build(const json& value, double now_ms) {
  SourceReading r;
  r.plan = label_text_clean(at(&value, "plan"));
  const json* buckets = at(&value, "buckets");
  if (buckets == nullptr || !buckets->is_array()) return r;
  for (const json& bucket : *buckets) {
    const std::string* name = text(at(&bucket, "name"));
    if (name == nullptr) continue;
    std::optional<std::string> group;
    // A bucket named general, in any letter case, gets no group; others are grouped under their
    // cleaned name. The id still uses the raw name.
    if (!ascii_iequals(*name, "general")) group = label_text_clean(*name);
    const std::string group_id = "minimax:" + *name;
    if (auto five = finite(at(&bucket, "five"))) {
      // Without usable start and end times the window is 300 minutes. For example, start 0 and end
      // 18,000,000 ms gives round(18,000,000 / 60000) = 300 minutes.
      double mins = 300;
      auto start = finite(at(&bucket, "five_start"));
      auto end = finite(at(&bucket, "five_end"));
      if (start && end && *end > *start) mins = std::round((*end - *start) / 60000);
      window_push(r.windows, now_ms,
                  WindowFields{group_id + ":5h", WindowKind::s, percent_left(*five), end, group,
                               mins, group_id});
    }
    // The weekly window is fixed at 10080 minutes (7 days) and takes its reset time from week_end.
    if (auto week = finite(at(&bucket, "week"))) {
      window_push(r.windows, now_ms,
                  WindowFields{group_id + ":w", WindowKind::w, percent_left(*week),
                               finite(at(&bucket, "week_end")), group, 10080, group_id});
    }
  }
  return r;
}

}  // namespace tally
