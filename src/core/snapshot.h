// The snapshot event: everything the panel needs after a refresh pass, the card of every
// source decided from the pass's records, the current card list, and demo mode's made-up
// snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cards.h"
#include "core/settings.h"
#include "util/json.h"

namespace tally {

struct Snapshot {
  int64_t at = 0;
  std::optional<json> antigravity;
  std::optional<std::string> antigravityError;
  std::optional<int64_t> antigravityAge;
  std::optional<json> codex;
  std::optional<std::string> codexError;
  std::optional<int64_t> codexAge;
  std::optional<json> claude;
  std::optional<std::string> claudeError;
  std::optional<json> manus;
  std::optional<std::string> manusError;
  std::optional<json> grok;
  std::optional<std::string> grokError;
  bool demo = false;
  std::vector<SourceCard> providers;
  std::vector<ordered_json> accounts;          // left out when empty
  std::optional<ordered_json> accountDefault;  // left out when absent
};

// The payload text with its keys in the fixed order.
std::string snapshot_write(const Snapshot& snapshot);

// Emits the `snapshot` event; false when it could not be delivered.
bool snapshot_emit(const Snapshot& snapshot);

struct ReadingRecord {
  std::optional<int64_t> age;
  std::optional<std::string> error;
  std::optional<json> value;
};
struct ExtraRecord {
  std::optional<int64_t> age;
  std::optional<std::string> error;
};

std::vector<SourceCard> provider_cards_build(
    const std::array<ReadingRecord, kSourceCount>& readings,
    const std::array<ExtraRecord, kSourceCount>& extras, int64_t now,
    const DetectionFlags& detected, const Settings& settings);

// The card list of the last pass, for commands that answer cards without a pass.
std::vector<SourceCard> provider_cards_current();
void provider_cards_store(std::vector<SourceCard> cards);

// The made-up snapshot of demo mode at the given time; its cards are built from `settings`.
Snapshot demo_snapshot_build(int64_t now, const Settings& settings);

}  // namespace tally
