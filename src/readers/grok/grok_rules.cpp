/*
 * Adjusts Grok's dispatcher entry after grok_source_install has filled it: timings, retry policy,
 * logging, and a staleness test tied to the end of the billing period.
 */
#include "readers/grok/grok_rules.h"

#include <chrono>

#include "core/dispatcher.h"
#include "core/freshness.h"
#include "util/json.h"
#include "util/saturate.h"

namespace tally {

void grok_rules_install() {
  SourceEntry entry = source_entry(kGrok);
  entry.wait = std::chrono::seconds(8);
  entry.cli = true;
  entry.kind = SourceKind::local_cli;
  entry.interval = 900000;
  entry.retry = kRetryStandard;
  // A billing period that has ended makes the reading stale, whatever its age.
  entry.value_over = [](const json& value, int64_t now) {
    if (!value.is_object()) return false;
    auto it = value.find("periodEnd");
    if (it == value.end()) return false;
    auto end = json_int64(*it);
    // periodEnd is in seconds and now in milliseconds; sat_mul saturates a huge periodEnd instead
    // of letting it wrap into an early time. A value without an integer periodEnd is never over.
    return end && sat_mul(*end, int64_t{1000}) <= now;
  };
  entry.failure_log = true;
  entry.value_reset_on_signin_error = true;
  entry.age_in_value = true;
  entry.on_refresh = SourceEntry::OnRefresh::force;
  entry.legacy_visibility_key = "grok";
  entry.on_panel_open = SourceEntry::OnPanelOpen::force_if_stale;
  source_entry_set(kGrok, std::move(entry));
}

}  // namespace tally
