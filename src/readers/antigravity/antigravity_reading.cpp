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
  if (const auto n = finite(name); n && *n != 0) return number_text_format(*name);
  if (name != nullptr && name->is_boolean() && name->get<bool>()) return "true";
  return "\u2014";
}

struct Bucket {
  const json* value = nullptr;
  std::optional<double> fraction;
  std::optional<double> resets;
};

// A bucket's fraction left and reset time. Without the member `remainingFraction` at all but
// with a reset time the bucket is exhausted and waiting: 0. A fraction that is there but not
// a number is unknown and gives no window.
Bucket antigravity_bucket_read(const json* bucket) {
  Bucket b;
  b.value = bucket;
  if (bucket == nullptr) return b;
  if (const std::string* reset_text = text(at(bucket, "resetTime"))) {
    b.resets = datetime_text_parse(*reset_text);
  }
  if (const json* fraction = at(bucket, "remainingFraction")) {
    b.fraction = number(fraction);
  } else if (b.resets) {
    b.fraction = 0.0;
  }
  return b;
}

void antigravity_bucket_push(SourceReading& r, double now_ms, const Bucket& bucket,
                             const std::string& display, std::string_view suffix, WindowKind kind,
                             double mins, const std::optional<std::string>& group,
                             const std::string& group_id, IdTaker& ids) {
  if (!bucket.fraction) return;
  const std::string* bucket_id = text(at(bucket.value, "bucketId"));
  std::string id = bucket_id != nullptr && !bucket_id->empty()
                       ? "a:" + *bucket_id
                       : "a:" + display + ":" + std::string(suffix);
  window_push(r.windows, now_ms,
              {ids.take(std::move(id)), kind, percent_left(*bucket.fraction * 100.0), bucket.resets,
               group, mins, group_id});
}

}  // namespace

SourceReading antigravity_reading_build(const json& value, double now_ms) {
  SourceReading r;
  // Groups of one name (several without a usable name, say) and buckets of one id get a
  // number after the first, so that every window and group keeps an id of its own.
  IdTaker group_ids;
  IdTaker window_ids;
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
      const Bucket five = antigravity_bucket_read(five_hour);
      const Bucket week = antigravity_bucket_read(weekly);
      if (!five.fraction && !week.fraction) continue;
      const std::string group_id = group_ids.take("a:" + display);
      antigravity_bucket_push(r, now_ms, five, display, "5h", WindowKind::s, 300.0, group, group_id,
                              window_ids);
      antigravity_bucket_push(r, now_ms, week, display, "w", WindowKind::w, 10080.0, group,
                              group_id, window_ids);
    }
  }
  r.plan = label_text_clean(at(value, {"userStatus", "userTier", "name"}));
  if (!r.plan) {
    r.plan = label_text_clean(at(value, {"userStatus", "planStatus", "planInfo", "planName"}));
  }
  return r;
}

}  // namespace tally
