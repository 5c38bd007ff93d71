/*
 * Maps the Codex rate-limit answer into a SourceReading of windows, limit flags, a plan and a
 * reset-credit balance. codex_reading_build first collects the limit entries and picks a plan.
 * Then, for each entry that is an object, it pushes its primary and secondary windows and adds its
 * flags. One IdTaker is shared by all entries, so window ids stay distinct across the whole
 * reading.
 */
#include "readers/codex/codex_reading.h"

#include <string>
#include <utility>
#include <vector>

#include "core/answer_text.h"
#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void codex_windows_push(SourceReading& r, double now_ms, const json& entry, const std::string& key,
                        const std::optional<std::string>& group, IdTaker& ids) {
  // Every window of one entry shares this group id; its own id adds the formatted duration after
  // another colon.
  const std::string group_id = "x:" + key;
  for (std::string_view which : {"primary", "secondary"}) {
    const json* window = at(&entry, which);
    const json* duration = at(window, "windowDurationMins");
    const auto mins = positive(duration);
    const auto used = finite(at(window, "usedPercent"));
    // A window is skipped when its duration is not positive or its used percent is not finite,
    // which covers a missing window too.
    if (!mins || !used) continue;
    // Two windows of one length in one limit: the later one's id gets a number.
    window_push(r.windows, now_ms,
                {ids.take(group_id + ":" + number_text_format(*duration)), kind_by_minutes(*mins),
                 percent_left(100.0 - *used), seconds_to_ms(at(window, "resetsAt")), group, *mins,
                 group_id});
  }
}

void codex_flags_add(SourceReading& r, const json& entry) {
  if (const std::string* reached = text(at(&entry, "rateLimitReachedType"))) {
    // The exact word is matched first; the other two match by suffix, so any prefixed variant
    // still sets the flag.
    if (*reached == "rate_limit_reached") {
      flag_add(r.detail, "rate_limit_reached");
    } else if (ends_with(*reached, "credits_depleted")) {
      flag_add(r.detail, "credits_depleted");
    } else if (ends_with(*reached, "usage_limit_reached")) {
      flag_add(r.detail, "usage_limit_reached");
    }
  }
  const json* spend = at(&entry, "spendControlReached");
  // Only a literal true sets the flag; a string or number is ignored.
  if (spend != nullptr && spend->is_boolean() && spend->get<bool>()) {
    flag_add(r.detail, "spend_control_reached");
  }
}

}  // namespace

SourceReading codex_reading_build(const json& value, double now_ms) {
  SourceReading r;
  // The limits by their ids, in key order; a lone `rateLimits` counts as the entry "codex".
  static const std::string kLoneKey = "codex";
  std::vector<std::pair<const std::string*, const json*>> entries;
  const json* by_id = at(&value, "rateLimitsByLimitId");
  const json* lone = at(&value, "rateLimits");
  if (by_id != nullptr && by_id->is_object()) {
    // The pointers point into value, which must outlive entries; when the by-id object exists, the
    // lone member is not used as an entry.
    for (auto it = by_id->begin(); it != by_id->end(); ++it) entries.emplace_back(&it.key(), &*it);
  } else if (lone != nullptr && lone->is_object()) {
    entries.emplace_back(&kLoneKey, lone);
  }

  // The lone member's plan wins even when by-id entries are used; otherwise the first entry, in
  // key order, that has one.
  r.plan = label_text_clean(at(lone, "planType"));
  for (std::size_t i = 0; !r.plan && i < entries.size(); ++i) {
    r.plan = label_text_clean(at(entries[i].second, "planType"));
  }

  IdTaker ids;
  for (const auto& [key, entry] : entries) {
    if (!entry->is_object()) continue;
    std::optional<std::string> group;
    // The lone entry gets no group; the others are grouped by limitName, else by their key.
    if (*key != kLoneKey) {
      group = label_text_clean(at(entry, "limitName"));
      if (!group) group = label_text_clean(std::string_view(*key));
    }
    codex_windows_push(r, now_ms, *entry, *key, group, ids);
    codex_flags_add(r, *entry);
  }

  // The balance appears only for a positive count.
  if (const auto resets = positive(at(value, {"rateLimitResetCredits", "availableCount"}))) {
    r.balances.push_back(Balance{"x:resets", *resets, "resets", std::nullopt});
  }
  return r;
}

}  // namespace tally
