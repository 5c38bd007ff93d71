// What the key commands do: save a pasted key after the provider has taken it, tell whether
// a key is stored (only ever its mask), remove it, and look again for installed sources.
// After a save or removal the source starts afresh: its slot is reset, detection runs and a
// refresh pass starts. Saves and removals of one source take turns, so the stored key and
// the region remembered for it always belong together. No key, and nothing of one beyond its
// mask, is ever in an answer or an error text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cards.h"
#include "run/key_scrub.h"
#include "util/outcome.h"

namespace tally {

// "••••" for a key of fewer than 9 characters (Unicode scalar values), else "••••" and the
// key's last 4 characters.
std::string key_mask(std::string_view key);

struct KeyState {
  bool set = false;
  std::optional<std::string> masked;
};

// {"set":…,"masked":…}, compact.
std::string key_state_json(const KeyState& state);

// Saves a key for the source named by `id` (a source's name, or else its id): the masked key
// as a JSON text, or the failure ("unknown source", "this source has no key", "{label} key
// looks wrong", "{label} key is not an admin key", the live test's failure, "{label} key
// store unavailable").
Outcome source_key_save(std::string_view id, std::string_view key);

// Removes the source's key; nothing on success, else the failure text.
std::optional<std::string> source_key_remove(std::string_view id);

// Whether the source has a key stored, or the failure ("unknown source", "this source has
// no key").
struct KeyStateResult {
  KeyState state;
  std::optional<std::string> error;
};
KeyStateResult source_key_state(std::string_view id);

// Runs detection, then answers the last pass's cards with the detected flags and states
// detection gives them, and starts a pass.
std::vector<SourceCard> providers_detect();

}  // namespace tally
