// The desktop's secret store: text secrets addressed by a (service, user) pair. On Linux it is
// the Secret Service (libsecret); tests put an in-memory store in its place.
//
// Every call blocks on the store and never asks the user anything (no unlock prompt): run
// them on the pool for blocking work, never on the main thread. A store that cannot be asked
// right now (not running, locked, refusing) answers `unavailable`, which is always told apart
// from a definite "there is no such item".
#pragma once

#include <string>
#include <string_view>

namespace tally::platform {

enum class SecretStatus {
  done,         // lookup: found; store: written; clear: removed
  missing,      // there is no item for (service, user)
  unavailable,  // the store could not be asked or refused; try again later
};

struct SecretLookup {
  SecretStatus status = SecretStatus::unavailable;
  std::string secret;  // the stored bytes when `status` is done
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretLookup lookup(std::string_view service, std::string_view user) = 0;
  // Writes the secret as the only item of (service, user): done or unavailable.
  virtual SecretStatus store(std::string_view service, std::string_view user,
                             std::string_view secret) = 0;
  // Removes every item of (service, user): done, missing (there was none) or unavailable.
  virtual SecretStatus clear(std::string_view service, std::string_view user) = 0;
};

// The store in use: the system's, or the one a test put in place.
SecretStore& secret_store();

// Puts a test's store in place of the system's; nullptr puts the system's back. The store
// must outlive its use.
void secret_store_set(SecretStore* store);

}  // namespace tally::platform
