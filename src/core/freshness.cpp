/*
 * Decides when a source is due for a new read. A value is stale once its age passes the interval,
 * or when its stamp lies more than a minute ahead. After failures, a retry also waits out a
 * back-off measured on the monotonic clock. Claude-style usage answers shorten the interval as the
 * least percent left falls. slot_due applies these rules to a scheduled source's slot and changes
 * the slot's `force` and `last_attempt` as it goes.
 */
#include "core/freshness.h"

#include <cmath>

#include "core/dispatcher.h"
#include "util/saturate.h"

namespace tally {

namespace {
// Converts whole seconds and the remainder separately, so a huge duration saturates rather than
// overflows. For example, 2.5 s gives 2000 + 500 = 2500.
int64_t to_ms(std::chrono::nanoseconds d) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  auto nanos = (d - std::chrono::seconds(secs)).count();
  return sat_add(sat_mul(secs, int64_t{1000}), static_cast<int64_t>(nanos / 1000000));
}

bool stale(int64_t age, int64_t interval) { return age > interval || age < -60000; }
}  // namespace

int64_t backoff_ms(uint32_t fails) {
  switch (fails) {
    case 0:
      return 0;
    case 1:
      return 60000;
    case 2:
      return 120000;
    case 3:
      return 300000;
    default:
      return 900000;
  }
}

bool read_due_check(int64_t age, std::optional<std::chrono::nanoseconds> since, uint32_t fails,
                    int64_t interval) {
  // With no previous attempt there is nothing to wait for. With fails = 2 and 90 s waited, 90000 <
  // 120000, so the read is not yet due.
  bool waited = !since || to_ms(*since) >= backoff_ms(fails);
  return stale(age, interval) && waited;
}

std::optional<double> usage_left_min(const json& answer) {
  if (!answer.is_object()) return std::nullopt;
  std::optional<double> least;
  auto consider = [&](const json& window) {
    if (!window.is_object()) return;
    auto it = window.find("used_percentage");
    if (it == window.end() || !it->is_number()) return;
    // For example, 97 % used leaves 3, which is below 5 and gives a 180000 ms interval.
    double left = 100.0 - it->get<double>();
    if (std::isnan(left)) return;
    if (!least || left < *least) least = left;
  };
  for (const char* key : {"fiveHour", "sevenDay"}) {
    if (auto it = answer.find(key); it != answer.end()) consider(*it);
  }
  if (auto models = answer.find("models"); models != answer.end() && models->is_array()) {
    for (const auto& m : *models) consider(m);
  }
  return least;
}

int64_t usage_interval_ms(const std::optional<json>& answer) {
  auto left = answer ? usage_left_min(*answer) : std::nullopt;
  if (left && *left < 5) return 180000;
  if (left && *left < 20) return 300000;
  return 900000;
}

bool slot_due(const SourceEntry& entry, SourceSlot& slot, int64_t now, MonoTime mono_now) {
  bool forced = slot.force;
  // Each call clears the flag, whether or not the slot turns out due.
  slot.force = false;
  bool due = false;
  if (forced) {
    due = true;
  } else if (!slot.auth) {
    int64_t interval = static_cast<int64_t>(entry.interval);
    // A slot with no value counts as infinitely old, so it is always stale.
    int64_t age = slot.value ? sat_sub(now, slot.at) : INT64_MAX;
    bool is_stale = stale(age, interval);
    if (!is_stale && slot.value && entry.value_over) is_stale = entry.value_over(*slot.value, now);
    if (is_stale) {
      if (!slot.last_attempt) {
        due = true;
      } else {
        int64_t backoff;
        if (slot.fails == 0) {
          backoff = 0;
        } else if (slot.fails <= entry.retry.size()) {
          backoff = static_cast<int64_t>(entry.retry[slot.fails - 1]);
        } else {
          backoff = static_cast<int64_t>(entry.interval);
        }
        due = to_ms(mono_now - *slot.last_attempt) >= backoff;
      }
    }
  }
  // Stamping only a due slot makes the back-off count from the last real attempt.
  if (due) slot.last_attempt = mono_now;
  return due;
}

}  // namespace tally
