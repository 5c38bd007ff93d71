#include "readers/antigravity/antigravity_reading.h"

#include "core/answer_text.h"
#include "core/answer_values.h"
#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

namespace {

// How an Antigravity group is named in identifiers.
std::string antigravity_display_name(const json* name) {
  if (const std::string* t = text(name); t != nullptr && !t->empty()) return *t;
  if (const auto n = number(name); n && *n != 0) return number_text_format(*name);
  if (name != nullptr && name->is_boolean() && name->get<bool>()) return "true";
  return "\u2014";
}

void antigravity_bucket_push(SourceReading& r, double now_ms, const json* bucket,
                             const std::string& display, std::string_view suffix, WindowKind kind,
                             double mins, const std::optional<std::string>& group) {
  if (bucket == nullptr) return;
  const json* fraction_value = at(bucket, "remainingFraction");
  std::optional<double> resets;
  if (const std::string* reset_text = text(at(bucket, "resetTime"))) {
    resets = datetime_text_parse(*reset_text);
  }
  std::optional<double> fraction;
  if (fraction_value != nullptr) {
    fraction = number(fraction_value);
  } else if (resets) {
    fraction = 0.0;
  }
  if (!fraction) return;
  const std::string* bucket_id = text(at(bucket, "bucketId"));
  std::string id = bucket_id != nullptr && !bucket_id->empty()
                       ? "a:" + *bucket_id
                       : "a:" + display + ":" + std::string(suffix);
  window_push(
      r.windows, now_ms,
      {std::move(id), kind, percent_left(*fraction * 100.0), resets, group, mins, "a:" + display});
}

}  // namespace

SourceReading antigravity_reading_build(const json& value, double now_ms) {
  SourceReading r;
  const json* groups = at(value, {"quotaSummary", "groups"});
  if (groups != nullptr && groups->is_array()) {
    for (const json& g : *groups) {
      if (!g.is_object()) continue;
      const std::string display = antigravity_display_name(at(&g, "displayName"));
      const auto group = label_text_clean(std::string_view(display));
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
  r.plan = label_text_clean(at(value, {"userStatus", "userTier", "name"}));
  if (!r.plan) {
    r.plan = label_text_clean(at(value, {"userStatus", "planStatus", "planInfo", "planName"}));
  }
  return r;
}

}  // namespace tally
