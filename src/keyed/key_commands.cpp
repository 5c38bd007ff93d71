#include "keyed/key_commands.h"

#include <array>
#include <future>
#include <memory>
#include <mutex>

#include "core/answer_text.h"
#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "core/snapshot.h"
#include "core/source_table.h"
#include "keyed/key_hosts.h"
#include "keyed/keyed_request.h"
#include "keyed/keyed_table.h"
#include "run/key_store_calls.h"
#include "run/keystore.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr std::string_view kBullets = "\u2022\u2022\u2022\u2022";
constexpr std::size_t kMaskFrom = 9;
constexpr std::size_t kMaskShown = 4;

// The source a command names, with its key's row and credential target.
struct KeyOwner {
  std::size_t row = 0;
  const KeyedSource* keyed = nullptr;  // the keyed sources' row: prefixes and regions
  const CredentialTarget* target = nullptr;
};

struct OwnerFind {
  std::optional<KeyOwner> owner;
  std::string error;
};

OwnerFind owner_find(std::string_view id) {
  const SourceSpec* spec = source_find(id);
  if (spec == nullptr) return {std::nullopt, "unknown source"};
  const auto slot = source_entry(spec->index).key_slot;
  if (!slot) return {std::nullopt, "this source has no key"};
  return {KeyOwner{spec->index, keyed_source_by_index(spec->index), &credential_target(*slot)}, {}};
}

// Saves and removals of one source take turns.
std::mutex& turn_of(std::size_t row) {
  static auto* turns = new std::array<std::mutex, kSourceCount>();
  return turns->at(row);
}

// The source starts afresh after its key changed.
void source_restart(std::size_t row) {
  {
    auto locked = source_slot_lock(row);
    source_slot_reset(locked.slot);
  }
  sources_detect();
  sources_refresh_spawn();
}

bool prefix_matches(const KeyedSource& source, std::string_view key) {
  if (source.key_prefixes.empty()) return true;
  for (std::string_view prefix : source.key_prefixes) {
    if (key.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::string key_mask(std::string_view key) {
  if (utf8_count(key) < kMaskFrom) return std::string(kBullets);
  return std::string(kBullets) + utf8_last(key, kMaskShown);
}

std::string key_state_json(const KeyState& state) {
  std::string out;
  {
    JsonObjectWriter writer(out);
    writer.boolean("set", state.set);
    writer.opt_string("masked", state.masked);
  }
  return out;
}

Outcome source_key_save(std::string_view id, std::string_view pasted) {
  OwnerFind found = owner_find(id);
  if (!found.owner) return Outcome::failure(found.error);
  const KeyOwner& owner = *found.owner;
  const std::string key = trim_white_space(pasted);
  if (!token_text_valid(key))
    return Outcome::failure(std::string(owner.target->label) + " key looks wrong");
  if (owner.keyed && !prefix_matches(*owner.keyed, key)) {
    return Outcome::failure(std::string(owner.target->label) + " key is not an admin key");
  }
  std::lock_guard turn(turn_of(owner.row));
  const auto key_test = source_entry(owner.row).key_test;
  if (!key_test) return Outcome::failure("this source has no key");
  Outcome tested = key_test(key);
  if (!tested.value) return key_outcome_scrub(std::move(tested), key);
  if (auto error = key_set_blocking(*owner.target, key)) return Outcome::failure(*error);
  if (owner.keyed) {
    std::optional<std::string> region;
    if (owner.keyed->endpoints.size() >= 2) region = tested.value->get<std::string>();
    key_hosts_set(data_dir_get(), owner.keyed->id, region);
  }
  source_restart(owner.row);
  return Outcome::answer(key_mask(key));
}

std::optional<std::string> source_key_remove(std::string_view id) {
  OwnerFind found = owner_find(id);
  if (!found.owner) return found.error;
  const KeyOwner& owner = *found.owner;
  std::lock_guard turn(turn_of(owner.row));
  if (auto error = key_delete_blocking(*owner.target)) return error;
  if (owner.keyed) key_hosts_set(data_dir_get(), owner.keyed->id, std::nullopt);
  source_restart(owner.row);
  return std::nullopt;
}

KeyStateResult source_key_state(std::string_view id) {
  OwnerFind found = owner_find(id);
  if (!found.owner) return {{}, found.error};
  auto key = key_get_blocking(*found.owner->target);
  if (!key) return {};
  return {KeyState{true, key_mask(*key)}, std::nullopt};
}

std::vector<SourceCard> providers_detect() {
  DetectionFlags fresh{};
  try {
    auto task = std::make_shared<std::packaged_task<DetectionFlags()>>(sources_detect);
    auto done = task->get_future();
    blocking_pool().post([task] { (*task)(); });
    fresh = done.get();
  } catch (...) {
    fresh = DetectionFlags{};
  }
  std::vector<SourceCard> cards = provider_cards_current();
  for (SourceCard& card : cards) {
    const SourceSpec* spec = source_find(card.id);
    if (spec == nullptr) continue;
    const bool found = fresh[spec->index];
    card.detected = card.reading.has_value() || found;
    if (!card.reading && !card.error) {
      card.state = found ? SourceState::detected_not_configured : SourceState::not_detected;
    }
  }
  sources_refresh_spawn();
  return cards;
}

}  // namespace tally
