#include "readers/grok/grok_rules.h"

#include <filesystem>

#include "core/dispatcher.h"

namespace tally {

void grok_rules_install() {
  SourceEntry entry = source_entry(kGrok);
  // Until Grok's reader is installed, the tool counts as missing.
  if (!entry.read) {
    entry.prerequisite = [](const std::filesystem::path&) {
      return Prerequisite::missing_with("Grok CLI is not installed");
    };
  }
  entry.failure_log = true;
  entry.value_reset_on_signin_error = true;
  entry.age_in_value = true;
  entry.on_refresh = SourceEntry::OnRefresh::force;
  entry.legacy_visibility_key = "grok";
  entry.on_panel_open = SourceEntry::OnPanelOpen::force_if_stale;
  source_entry_set(kGrok, std::move(entry));
}

}  // namespace tally
