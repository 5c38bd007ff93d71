// The credential store: the eight slots in which the program keeps the keys the user enters
// (Manus, the six keyed sources) and the GitHub tokens, in the desktop's secret store and
// never in a file. A process-wide cache stands in front of the store: a slot is asked of the
// store on its first read only, then answered from the cache; saves and removals write
// through and update it.
//
// Every call but keystore_state and keystore_epoch may block on the store: run them on the
// pool for blocking work (core/runtime.h), never on the main thread. No secret ever appears
// in an error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

struct CredentialTarget {
  std::string_view service;  // "Tallymere OpenRouter"
  std::string_view user;     // "api-key" / "admin-key" / "copilot-token"
  std::string_view label;    // "OpenRouter", the name in error texts
  uint8_t slot;              // 0..7
};

inline constexpr std::size_t kSlotManus = 0, kSlotOpenRouter = 1, kSlotDeepSeek = 2, kSlotKimi = 3,
                             kSlotMiniMax = 4, kSlotOpenAi = 5, kSlotAnthropic = 6, kSlotGitHub = 7;
inline constexpr std::size_t kCredentialSlotCount = 8;

// The target of a slot; throws std::out_of_range past the last slot.
const CredentialTarget& credential_target(std::size_t slot);

// The slot's secret, exactly as stored, or nothing. The first call for a slot asks the store
// (two first calls at once ask it once); what it finds is kept for the life of the process,
// except that a store that could not be asked is asked again on the next call. A secret
// that is blank or not UTF-8 counts as none. Never fails.
std::optional<std::string> keystore_get(const CredentialTarget& target);

// The secret and the slot's epoch taken together, for a read that later has to tell whether
// its key is still the slot's current one.
struct KeystoreRead {
  std::optional<std::string> secret;
  uint64_t epoch = 0;
};
KeystoreRead keystore_read(const CredentialTarget& target);

// Writes the secret (already trimmed and checked by the caller) to the store, then caches it.
// Nothing on success, else "{label} key store unavailable" with the cache unchanged.
std::optional<std::string> keystore_set(const CredentialTarget& target, const std::string& secret);

// Removes the slot's item from the store; a slot with no item counts as removed. Nothing on
// success (the slot is then absent), else "{label} key store unavailable" with the cache
// unchanged.
std::optional<std::string> keystore_delete(const CredentialTarget& target);

// The states keystore_state tells.
inline constexpr int kKeyAbsent = 0, kKeyPresent = 1, kKeyNotLoaded = 2;

// kKeyAbsent, kKeyPresent or kKeyNotLoaded (0, 1, 2); from the cache alone, without waiting
// for a store call in progress.
int keystore_state(std::size_t slot);

// Counts the saves and removals of the slot. A read that records it (before or together with
// the key) and finds it changed afterwards ran with a key that is no longer the slot's.
uint64_t keystore_epoch(std::size_t slot);

// Blocking task of the Manus key state: the key of the Manus slot, or nothing.
std::optional<std::string> manus_key_read_task();

// Puts every slot back to not loaded (tests).
void keystore_cache_reset();

}  // namespace tally
