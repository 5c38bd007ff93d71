#include "run/keystore.h"

#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "platform/secrets.h"
#include "util/ending.h"
#include "util/utf8.h"

namespace tally {
namespace {

using platform::SecretStatus;

constexpr std::array<CredentialTarget, kCredentialSlotCount> kTargets{{
    {"Tallymere Manus", "api-key", "Manus", 0},
    {"Tallymere OpenRouter", "api-key", "OpenRouter", 1},
    {"Tallymere DeepSeek", "api-key", "DeepSeek", 2},
    {"Tallymere Kimi", "api-key", "Kimi", 3},
    {"Tallymere MiniMax", "api-key", "MiniMax", 4},
    {"Tallymere OpenAI Admin", "admin-key", "OpenAI", 5},
    {"Tallymere Anthropic Admin", "admin-key", "Anthropic", 6},
    {"Tallymere GitHub", "copilot-token", "GitHub", 7},
}};

struct Cell {
  // Guards `secret`; held across the slot's first load, so one load answers every waiting
  // read. `state` and `epoch` change only under it but are read without it.
  std::mutex mutex;
  std::optional<std::string> secret;
  std::atomic<int> state{kKeyNotLoaded};
  std::atomic<uint64_t> epoch{0};
  // One save or removal of the slot at a time, so the store and the cache end in the same
  // order. Taken before `mutex`, never after it.
  std::mutex write_mutex;
};

std::array<Cell, kCredentialSlotCount>& cells() {
  static std::array<Cell, kCredentialSlotCount> all;
  return all;
}

Cell& cell_of(const CredentialTarget& target) { return cells().at(target.slot); }

std::string store_unavailable_text(const CredentialTarget& target) {
  return std::string(target.label) + " key store unavailable";
}

// Loads a slot that is not loaded yet; the caller holds the cell's mutex. Only a definite
// answer settles the slot: a store that could not be asked leaves it for the next read.
void load_locked(const CredentialTarget& target, Cell& cell) {
  if (cell.state.load() != kKeyNotLoaded) return;
  // The program is ending: the store is not asked any more (util/ending.h).
  if (program_ending()) return;
  platform::SecretLookup found = platform::secret_store().lookup(target.service, target.user);
  switch (found.status) {
    case SecretStatus::done:
      if (utf8_valid(found.secret) && !is_blank(found.secret)) {
        cell.secret = std::move(found.secret);
        cell.state.store(kKeyPresent);
      } else {
        cell.secret.reset();
        cell.state.store(kKeyAbsent);
      }
      return;
    case SecretStatus::missing:
      cell.secret.reset();
      cell.state.store(kKeyAbsent);
      return;
    case SecretStatus::unavailable:
      return;
  }
}

}  // namespace

const CredentialTarget& credential_target(std::size_t slot) { return kTargets.at(slot); }

KeystoreRead keystore_read(const CredentialTarget& target) {
  Cell& cell = cell_of(target);
  std::lock_guard lock(cell.mutex);
  load_locked(target, cell);
  return KeystoreRead{cell.secret, cell.epoch.load()};
}

std::optional<std::string> keystore_get(const CredentialTarget& target) {
  return keystore_read(target).secret;
}

std::optional<std::string> keystore_set(const CredentialTarget& target, const std::string& secret) {
  Cell& cell = cell_of(target);
  std::lock_guard writing(cell.write_mutex);
  if (platform::secret_store().store(target.service, target.user, secret) != SecretStatus::done) {
    return store_unavailable_text(target);
  }
  std::lock_guard lock(cell.mutex);
  cell.secret = secret;
  cell.state.store(kKeyPresent);
  cell.epoch.fetch_add(1);
  return std::nullopt;
}

std::optional<std::string> keystore_delete(const CredentialTarget& target) {
  Cell& cell = cell_of(target);
  std::lock_guard writing(cell.write_mutex);
  if (platform::secret_store().clear(target.service, target.user) == SecretStatus::unavailable) {
    return store_unavailable_text(target);
  }
  std::lock_guard lock(cell.mutex);
  cell.secret.reset();
  cell.state.store(kKeyAbsent);
  cell.epoch.fetch_add(1);
  return std::nullopt;
}

int keystore_state(std::size_t slot) { return cells().at(slot).state.load(); }

uint64_t keystore_epoch(std::size_t slot) { return cells().at(slot).epoch.load(); }

std::optional<std::string> manus_key_read_task() {
  return keystore_get(credential_target(kSlotManus));
}

void keystore_cache_reset() {
  for (Cell& cell : cells()) {
    std::lock_guard lock(cell.mutex);
    cell.secret.reset();
    cell.state.store(kKeyNotLoaded);
  }
}

}  // namespace tally
