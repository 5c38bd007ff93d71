/*
 * Runs the credential store's get, set and delete through blocking_run on the pool. Each call
 * passes the answer to give when the pool cannot run it: no key for a read, and the label's
 * unavailable text for a save or removal, which go as writes.
 */
#include "run/key_store_calls.h"

#include <memory>

#include "core/runtime.h"

namespace tally {

namespace {

std::string unavailable_text(const CredentialTarget& target) {
  return std::string(target.label) + " key store unavailable";
}

}  // namespace

std::optional<std::string> key_get_blocking(const CredentialTarget& target) {
  return blocking_run<std::optional<std::string>>([&target] { return keystore_get(target); },
                                                  std::nullopt);
}

std::optional<std::string> key_set_blocking(const CredentialTarget& target,
                                            const std::string& secret) {
  // The unavailable text is built before the call whether or not it is needed. The lambda captures
  // target and secret by reference, which relies on blocking_run being awaited before this
  // returns.
  return blocking_run<std::optional<std::string>>(
      [&target, &secret] { return keystore_set(target, secret); }, unavailable_text(target),
      JobKind::writes);
}

std::optional<std::string> key_delete_blocking(const CredentialTarget& target) {
  return blocking_run<std::optional<std::string>>([&target] { return keystore_delete(target); },
                                                  unavailable_text(target), JobKind::writes);
}

}  // namespace tally
