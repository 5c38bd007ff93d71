#include "readers/manus/manus_source.h"

#include <utility>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "readers/manus/manus_reading.h"
#include "readers/manus/manus_usage.h"
#include "run/key_scrub.h"
#include "run/key_store_calls.h"
#include "run/keystore.h"

namespace tally {

namespace {

// The help links the pages open by key.
constexpr SourceLink kManusLinks[] = {
    {"manus-keys", "https://manus.im/app?show_settings=integrations"}};

constexpr uint64_t kRetryManus[] = {60000, 120000};

}  // namespace

void manus_source_install() {
  source_row_name(kManus, "m", "manus");
  SourceEntry entry = source_entry(kManus);
  // Detection never asks the store: a slot not loaded yet does not count.
  entry.detect = [] { return keystore_state(kSlotManus) == kKeyPresent; };
  entry.prerequisite = [](const std::filesystem::path&) {
    auto key = key_get_blocking(credential_target(kSlotManus));
    return key ? Prerequisite::ready_with(std::move(key)) : Prerequisite::skipped();
  };
  entry.read = [](const std::optional<std::string>& key, const std::filesystem::path&) {
    const std::string k = key.value_or(std::string());
    return key_outcome_scrub(manus_usage_fetch(k), k);
  };
  entry.reading = manus_reading_build;
  entry.snapshot_fill = [](Snapshot& s, const ReadingRecord& r) {
    s.manus = r.value;
    s.manusError = r.error;
  };
  entry.links = kManusLinks;
  entry.wait = std::chrono::seconds(12);
  entry.kind = SourceKind::user_key;
  entry.interval = 270000;
  entry.retry = kRetryManus;
  // Manus sends no error reports, not even for an answer of a shape the reader does not know.
  // A pasted key is tested with the same request before it is stored; an answer of a shape
  // the reader does not know still shows the key was taken.
  entry.key_slot = kSlotManus;
  entry.key_test = [](const std::string& key) {
    Outcome tested = manus_usage_fetch(key);
    if (!tested.value && tested.error.starts_with("manus: unexpected answer")) {
      return Outcome::answer(nullptr);
    }
    return tested;
  };
  source_entry_set(kManus, std::move(entry));
}

}  // namespace tally
