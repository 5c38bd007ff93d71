/*
 * Works out how old a JetBrains AI quota reading is and fills in the rest of the source's
 * dispatcher entry. `jetbrains_reading_age` turns the file's own `file_at` stamp into an age in
 * seconds. `jetbrains_rules_install` copies the current entry, sets its timing, retry, error text
 * and age rules, and stores it back.
 */
#include "readers/jetbrains/jetbrains_rules.h"

#include <algorithm>

#include "core/dispatcher.h"
#include "util/saturate.h"

namespace tally {

// Example: now 100000 and file_at 40000 give (100000 - 40000) / 1000 = 60 seconds; a stamp later
// than now clamps to 0.
std::optional<int64_t> jetbrains_reading_age(const json& value, int64_t now) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("file_at");
  // A non-object value, a missing or non-numeric stamp, or a stamp of zero or below gives no age.
  if (it == value.end() || !it->is_number() || it->get<double>() <= 0) return std::nullopt;
  return std::max<int64_t>(
      0, f64_to_int_sat<int64_t>((static_cast<double>(now) - it->get<double>()) / 1000.0));
}

namespace {
// A retry list with a single step.
constexpr uint64_t kRetryJetBrains[] = {60000};
}  // namespace

void jetbrains_rules_install() {
  SourceEntry entry = source_entry(kJetBrains);
  entry.wait = std::chrono::seconds(2);
  entry.kind = SourceKind::local_file;
  entry.interval = 60000;
  entry.retry = kRetryJetBrains;
  entry.report_unexpected_answer = true;
  entry.error_text_on_throw = "jetbrains: could not read the quota file";
  entry.age_of = jetbrains_reading_age;
  entry.on_refresh = SourceEntry::OnRefresh::force;
  source_entry_set(kJetBrains, std::move(entry));
}

}  // namespace tally
