#include "readers/grok/grok_rules.h"

#include "core/dispatcher.h"

namespace tally {

void grok_rules_install() {
  SourceEntry entry = source_entry(kGrok);
  entry.failure_log = true;
  entry.value_reset_on_signin_error = true;
  entry.age_in_value = true;
  source_entry_set(kGrok, std::move(entry));
}

}  // namespace tally
