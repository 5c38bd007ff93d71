// The credential store's calls as the keyed sources and the key commands make them: on the
// pool for blocking work, awaited by the caller, so a store that waits on the desktop never
// holds up the main thread or a worker that must answer the page.
#pragma once

#include <optional>
#include <string>

#include "run/keystore.h"

namespace tally {

// keystore_get on the blocking pool; nothing when the pool could not run it.
std::optional<std::string> key_get_blocking(const CredentialTarget& target);

// keystore_set and keystore_delete on the blocking pool, as writes the program's end waits
// for; "{label} key store unavailable" when the pool could not run them.
std::optional<std::string> key_set_blocking(const CredentialTarget& target,
                                            const std::string& secret);
std::optional<std::string> key_delete_blocking(const CredentialTarget& target);

}  // namespace tally
