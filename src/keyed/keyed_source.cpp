#include "keyed/keyed_source.h"

#include <chrono>

#include "core/app_paths.h"
#include "core/freshness.h"
#include "keyed/key_commands.h"
#include "keyed/keyed_request.h"
#include "run/key_store_calls.h"
#include "run/keystore.h"

namespace tally {

namespace {}  // namespace

void keyed_entry_fill(SourceEntry& entry, const KeyedSource& source) {
  const std::size_t slot = source.slot;
  // Detection never asks the store: a slot not loaded yet does not count.
  entry.detect = [slot] { return keystore_state(slot) == kKeyPresent; };
  entry.prerequisite = [slot](const std::filesystem::path&) {
    auto key = key_get_blocking(credential_target(slot));
    return key ? Prerequisite::ready_with(std::move(key)) : Prerequisite::skipped();
  };
  entry.read = [&source](const std::optional<std::string>& key,
                         const std::filesystem::path& data_dir) {
    const std::string k = key.value_or(std::string());
    return key_outcome_scrub(keyed_read(source, k, data_dir), k);
  };
  entry.reading = source.to_reading;
  entry.key_slot = slot;
  // A pasted key is tried on every endpoint in table order; the answer is the region that took it.
  entry.key_test = [&source](const std::string& key) {
    auto requests = keyed_requests_build(source, static_cast<double>(now_ms()));
    KeyedTry tried = keyed_try(source, requests, key);
    if (tried.region) return Outcome::answer(*tried.region);
    return std::move(tried.outcome);
  };
  entry.wait = std::chrono::seconds(12);
  entry.kind = SourceKind::user_key;
  entry.interval = 900000;
  entry.retry = kRetryStandard;
  entry.report_unexpected_answer = true;
  // Opening the panel reads the source again when a good reading has gone stale.
  entry.on_panel_open = SourceEntry::OnPanelOpen::force_if_stale_and_signed_in;
}

}  // namespace tally
