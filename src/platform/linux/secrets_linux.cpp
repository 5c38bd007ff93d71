// The secret store over the Secret Service (libsecret). Items carry the attributes `service`
// and `user` and the label "user.service"; the secret is the text's UTF-8 bytes.
//
// No call may ask the user anything, so this uses the service's own calls rather than the
// password helpers (which unlock a locked keyring with a prompt): a search that loads the
// secrets of unlocked items only, a create in the default collection that a locked keyring
// refuses, and deletes of the items found. A locked or absent keyring is "unavailable".
//
// A look-up can be cancelled: the program's end (util/ending.h) cancels the look-ups under
// way, so a service that never answers (one the bus starts and that never comes up) holds
// nothing, and a look-up asked for after the end began is not sent. A save or a removal is a
// write of the user's keys: the end waits for it, within its bound, as for the files' writes,
// and never cancels it half-way.
#include <libsecret/secret.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/secrets.h"
#include "util/ending.h"

namespace tally::platform {
namespace {

// Lookups match on the two attributes alone, so items written by other programs under the
// same service and user count too.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {"com.kestrelwick.ombrisca.Credential",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// The look-ups under way, cancelled when the program's end begins.
struct StoreCalls {
  std::mutex mutex;
  std::set<GCancellable*> running;  // guarded by `mutex`
};

StoreCalls& store_calls() {
  static auto* calls = [] {
    auto* made = new StoreCalls();
    program_ending_watch([made] {
      std::lock_guard lock(made->mutex);
      for (GCancellable* call : made->running) g_cancellable_cancel(call);
    });
    return made;
  }();
  return *calls;
}

// What a store operation does: a look-up is cut at the program's end, a write is not.
enum class CallKind { lookup, write };

// The cancellable of one store operation (every call to the service it makes). A look-up's is
// cancelled when the end begins, or already when it has begun; a write's never.
class StoreCall {
 public:
  explicit StoreCall(CallKind kind) : cancellable_(g_cancellable_new()), kind_(kind) {
    if (kind_ != CallKind::lookup) return;
    StoreCalls& calls = store_calls();
    std::lock_guard lock(calls.mutex);
    calls.running.insert(cancellable_);
    if (program_ending()) g_cancellable_cancel(cancellable_);
  }
  ~StoreCall() {
    if (kind_ == CallKind::lookup) {
      StoreCalls& calls = store_calls();
      std::lock_guard lock(calls.mutex);
      calls.running.erase(cancellable_);
    }
    g_object_unref(cancellable_);
  }
  StoreCall(const StoreCall&) = delete;
  StoreCall& operator=(const StoreCall&) = delete;
  GCancellable* get() const { return cancellable_; }
  bool cancelled() const { return g_cancellable_is_cancelled(cancellable_) != 0; }

 private:
  GCancellable* cancellable_;
  CallKind kind_;
};

// The attribute table of (service, user); the table owns its copies.
TablePtr attributes_of(std::string_view service, std::string_view user) {
  TablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(table.get(), g_strdup("user"), g_strndup(user.data(), user.size()));
  return table;
}

// The service with an open session, or nothing when it cannot be reached. After a failure
// the shared connection is dropped, so a service that starts (or restarts) later is found.
ObjectPtr<SecretService> service_get(const StoreCall& call) {
  if (call.cancelled()) return nullptr;
  GError* raw = nullptr;
  ObjectPtr<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, call.get(), &raw));
  ErrorPtr error(raw);
  if (!service || error) {
    secret_service_disconnect();
    return nullptr;
  }
  return service;
}

SecretStatus failed() {
  secret_service_disconnect();
  return SecretStatus::unavailable;
}

// Every item of (service, user) in any collection, locked or not, with the secrets of the
// unlocked ones loaded when asked for; false when the search failed.
bool items_find(const StoreCall& call, SecretService* service, std::string_view service_name,
                std::string_view user, bool with_secrets, ItemList& found) {
  TablePtr attributes = attributes_of(service_name, user);
  const int flags = SECRET_SEARCH_ALL | (with_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GError* raw = nullptr;
  found.items = secret_service_search_sync(service, credential_schema(), attributes.get(),
                                           static_cast<SecretSearchFlags>(flags), call.get(), &raw);
  ErrorPtr error(raw);
  return !error;
}

// After a save, removes the other items of (service, user) that the save did not replace
// (items other programs wrote, in other collections or with other attributes besides ours),
// so every reader finds the saved secret. Best effort: an item in a locked keyring stays, and
// lookups take the newest item anyway.
void others_remove(const StoreCall& call, SecretService* service, std::string_view service_name,
                   std::string_view user, SecretItem* kept) {
  ItemList found;
  if (!items_find(call, service, service_name, user, false, found)) return;
  const gchar* kept_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(kept));
  for (GList* at = found.items; at != nullptr; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (secret_item_get_locked(item) ||
        g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), kept_path) == 0) {
      continue;
    }
    GError* raw = nullptr;
    secret_item_delete_sync(item, call.get(), &raw);
    ErrorPtr error(raw);
  }
}

class LibsecretStore final : public SecretStore {
 public:
  SecretLookup lookup(std::string_view service_name, std::string_view user) override {
    const StoreCall call(CallKind::lookup);
    ObjectPtr<SecretService> service = service_get(call);
    if (!service) return {SecretStatus::unavailable, {}};
    ItemList found;
    if (!items_find(call, service.get(), service_name, user, true, found)) return {failed(), {}};
    if (found.items == nullptr) return {SecretStatus::missing, {}};
    // Saves leave one item, but other programs may have added more: the newest counts.
    SecretItem* newest = nullptr;
    for (GList* at = found.items; at != nullptr; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      if (secret_item_get_locked(item)) continue;
      if (newest == nullptr || secret_item_get_modified(item) > secret_item_get_modified(newest)) {
        newest = item;
      }
    }
    // Items that all sit in a locked keyring: the key is there, just not readable yet.
    if (newest == nullptr) return {SecretStatus::unavailable, {}};
    ValuePtr value(secret_item_get_secret(newest));
    if (!value) return {failed(), {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {SecretStatus::done, std::string(bytes, length)};
  }

  SecretStatus store(std::string_view service_name, std::string_view user,
                     std::string_view secret) override {
    const StoreCall call(CallKind::write);
    ObjectPtr<SecretService> service = service_get(call);
    if (!service) return SecretStatus::unavailable;
    GError* raw = nullptr;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.get(), &raw));
    ErrorPtr error(raw);
    if (!collection || error) return failed();
    // A locked default keyring would need a prompt to take the item.
    if (secret_collection_get_locked(collection.get())) return SecretStatus::unavailable;

    TablePtr attributes = attributes_of(service_name, user);
    std::string label;
    label.append(user).append(".").append(service_name);
    ValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    raw = nullptr;
    ObjectPtr<SecretItem> item(secret_item_create_sync(
        collection.get(), credential_schema(), attributes.get(), label.c_str(), value.get(),
        SECRET_ITEM_CREATE_REPLACE, call.get(), &raw));
    error.reset(raw);
    if (!item || error) return failed();
    others_remove(call, service.get(), service_name, user, item.get());
    return SecretStatus::done;
  }

  SecretStatus clear(std::string_view service_name, std::string_view user) override {
    const StoreCall call(CallKind::write);
    ObjectPtr<SecretService> service = service_get(call);
    if (!service) return SecretStatus::unavailable;
    ItemList found;
    if (!items_find(call, service.get(), service_name, user, false, found)) return failed();
    if (found.items == nullptr) return SecretStatus::missing;
    // An item in a locked keyring could only go with a prompt: remove none then.
    for (GList* at = found.items; at != nullptr; at = at->next) {
      if (secret_item_get_locked(static_cast<SecretItem*>(at->data))) {
        return SecretStatus::unavailable;
      }
    }
    for (GList* at = found.items; at != nullptr; at = at->next) {
      GError* raw = nullptr;
      const gboolean deleted =
          secret_item_delete_sync(static_cast<SecretItem*>(at->data), call.get(), &raw);
      ErrorPtr error(raw);
      if (!deleted || error) return failed();
    }
    return SecretStatus::done;
  }
};

std::atomic<SecretStore*> installed{nullptr};

}  // namespace

SecretStore& secret_store() {
  if (SecretStore* test_store = installed.load()) return *test_store;
  static LibsecretStore system;
  return system;
}

void secret_store_set(SecretStore* store) { installed.store(store); }

}  // namespace tally::platform
