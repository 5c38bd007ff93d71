#include "platform/linux/gtk/tray_sni.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace tally::platform {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kTitle = "Tallymere";
constexpr int kBusTimeoutMs = 5000;
// The pause before the next try of a refused registration: doubled after each refusal, up to
// the last. A tray started again takes the watcher's name a moment before it serves the
// watcher, and refuses what comes in between.
constexpr unsigned kFirstRetryMs = 200;
constexpr unsigned kLastRetryMs = 5000;

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
  // Parsed once and kept for the whole run; registrations hold their own references.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node != nullptr ? g_dbus_node_info_lookup_interface(node, kItemInterface) : nullptr;
}

// Network byte order ARGB32, straight alpha, as the item protocol wants its pixmaps.
GVariant* pixmap_variant(const TrayImage& image) {
  std::vector<uint8_t> argb(image.rgba.size());
  for (std::size_t i = 0; i + 3 < argb.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* entry = g_variant_new("(ii@ay)", static_cast<gint32>(image.width),
                                  static_cast<gint32>(image.height), bytes);
  return g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &entry, 1));
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// D-Bus strings must be UTF-8: invalid bytes (and NULs) become U+FFFD.
std::string valid_utf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string copy = valid;
  g_free(valid);
  return copy;
}

std::string gerror_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace

struct SniItem {
  std::string id;
  std::string item_id;  // the Id property: app id and icon id
  std::string bus_name;
  GDBusConnection* conn = nullptr;
  unsigned registration = 0;
  GCancellable* registering = nullptr;  // the RegisterStatusNotifierItem call under way
  unsigned retry = 0;                   // the timer of the next try, 0 when none waits
  unsigned retry_ms = kFirstRetryMs;    // the pause before the next try
  bool refused = false;        // the last try was refused: not taken, and told once a spell
  GVariant* pixmap = nullptr;  // a(iiay), owned
  std::string tooltip;
  bool visible = true;
  std::function<void(const TrayClick&)> on_click;
  std::optional<Point> last_activate;

  ~SniItem() {
    stop_registering();
    if (conn != nullptr) {
      if (registration != 0) g_dbus_connection_unregister_object(conn, registration);
      // Answers already given (say to the Activate that led here) go out first; closing
      // then drops every name the connection owns, and the watcher sees the item go.
      g_dbus_connection_flush_sync(conn, nullptr, nullptr);
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    if (pixmap != nullptr) g_variant_unref(pixmap);
  }

  // Drops the registration under way (its answer comes back cancelled) and the try waiting.
  void stop_registering() {
    if (retry != 0) g_source_remove(retry);
    retry = 0;
    if (registering != nullptr) {
      g_cancellable_cancel(registering);
      g_object_unref(registering);
      registering = nullptr;
    }
  }

  void emit(const char* signal, GVariant* args) const {
    g_dbus_connection_emit_signal(conn, nullptr, kItemPath, kItemInterface, signal, args, nullptr);
  }
};

namespace {

using ItemRef = std::weak_ptr<SniItem>;

void item_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer data) {
  std::shared_ptr<SniItem> item = static_cast<ItemRef*>(data)->lock();
  if (!item) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_UNKNOWN_OBJECT, "no such item");
    return;
  }
  const std::string_view name = method;
  std::optional<TrayClick> click;
  if (name == "Activate") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    item->last_activate = Point{static_cast<double>(x), static_cast<double>(y)};
    click = TrayClick{TrayClickKind::left_up,
                      Rect{static_cast<double>(x), static_cast<double>(y), 1, 1, false}};
  } else if (name == "SecondaryActivate" || name == "ContextMenu") {
    click = TrayClick{TrayClickKind::other, std::nullopt};
  }
  // Answer first: the handler may open windows, and the host should not wait for that.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (click && item->on_click) {
    // A copy: the handler may remove this very icon.
    std::function<void(const TrayClick&)> on_click = item->on_click;
    item.reset();
    on_click(*click);
  }
}

GVariant* item_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* property, GError** error, gpointer data) {
  std::shared_ptr<SniItem> item = static_cast<ItemRef*>(data)->lock();
  if (!item) {
    g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such item");
    return nullptr;
  }
  const std::string_view name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(item->item_id.c_str());
  if (name == "Title") return g_variant_new_string(kTitle);
  if (name == "Status") return g_variant_new_string(item->visible ? "Active" : "Passive");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return g_variant_ref(item->pixmap);
  if (name == "ToolTip") {
    // The title field is plain text; the body, which could carry markup, stays empty.
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), item->tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

const GDBusInterfaceVTable kItemVTable = {item_method_call, item_get_property, nullptr, {}};

void free_item_ref(gpointer data) { delete static_cast<ItemRef*>(data); }

// What a registration call, and the try after it, need: the item (gone when the icon or the
// host is) and the watcher that was asked.
struct Registration {
  SniTrayHost* host;
  std::weak_ptr<SniItem> item;
  std::string watcher;
};

void free_registration(gpointer data) { delete static_cast<Registration*>(data); }

std::string next_bus_name() {
  static std::atomic<unsigned> counter{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

GDBusConnection* bus_connect(const std::string& address, std::string& failure) {
  GError* error = nullptr;
  gchar* found = nullptr;
  if (address.empty()) {
    found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (found == nullptr) {
      failure = gerror_text(error);
      g_clear_error(&error);
      return nullptr;
    }
  }
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
      found != nullptr ? found : address.c_str(), flags, nullptr, nullptr, &error);
  g_free(found);
  if (conn == nullptr) {
    failure = gerror_text(error);
    g_clear_error(&error);
  }
  return conn;
}

// The unique name owning `name`, "" when nobody owns it.
std::string name_owner(GDBusConnection* conn, const char* name) {
  GVariant* answer = g_dbus_connection_call_sync(
      conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs,
      nullptr, nullptr);
  if (answer == nullptr) return {};
  const gchar* owner = nullptr;
  g_variant_get(answer, "(&s)", &owner);
  std::string text = owner;
  g_variant_unref(answer);
  return text;
}

}  // namespace

std::unique_ptr<SniTrayHost> SniTrayHost::create(std::string_view app_id,
                                                 std::string_view bus_address) {
  std::string failure;
  GDBusConnection* bus = bus_connect(std::string(bus_address), failure);
  if (bus == nullptr) return nullptr;
  // "" while no watcher is on the bus: the items then wait for one.
  std::string owner = name_owner(bus, kWatcherName);
  return std::unique_ptr<SniTrayHost>(
      new SniTrayHost(std::string(app_id), std::string(bus_address), bus, std::move(owner)));
}

SniTrayHost::SniTrayHost(std::string app_id, std::string bus_address, GDBusConnection* bus,
                         std::string watcher_owner)
    : app_id_(std::move(app_id)),
      bus_address_(std::move(bus_address)),
      bus_(bus),
      watcher_owner_(std::move(watcher_owner)) {
  watch_id_ =
      g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_watcher_appeared, on_watcher_vanished, this, nullptr);
  host_signal_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcherName, kWatcherName, "StatusNotifierHostRegistered", kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_host_registered, this, nullptr);
}

SniTrayHost::~SniTrayHost() {
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  if (host_signal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, host_signal_);
  items_.clear();
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

void SniTrayHost::on_watcher_appeared(GDBusConnection*, const char*, const char* owner,
                                      void* self) {
  auto* host = static_cast<SniTrayHost*>(self);
  if (owner == nullptr || host->watcher_owner_ == owner) return;  // already registered there
  host->watcher_owner_ = owner;
  host->register_all();
  host->tell_taken_changed();
}

void SniTrayHost::on_watcher_vanished(GDBusConnection*, const char*, void* self) {
  auto* host = static_cast<SniTrayHost*>(self);
  host->watcher_owner_.clear();
  host->register_all();  // with no watcher: the tries end, and the next watcher starts afresh
  host->tell_taken_changed();
}

// A host that registers may have come with the watcher that is there already (a tray started
// again beside a watcher of its own, or one that stayed): it sees only what registers from now.
void SniTrayHost::on_host_registered(GDBusConnection*, const char*, const char*, const char*,
                                     const char*, GVariant*, void* self) {
  static_cast<SniTrayHost*>(self)->register_all();
}

void SniTrayHost::register_item(const std::shared_ptr<SniItem>& item) {
  item->stop_registering();
  if (watcher_owner_.empty()) {
    item->retry_ms = kFirstRetryMs;
    item->refused = false;
    return;
  }
  // Asked by its unique name, so that the answer is the answer of this watcher.
  item->registering = g_cancellable_new();
  g_dbus_connection_call(item->conn, watcher_owner_.c_str(), kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", item->bus_name.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, item->registering,
                         on_registered, new Registration{this, item, watcher_owner_});
}

void SniTrayHost::register_all() {
  for (const auto& entry : items_) register_item(entry.second);
}

void SniTrayHost::on_registered(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Registration> call(static_cast<Registration*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer != nullptr) g_variant_unref(answer);
  // Cancelled: the icon went, or a newer registration took this one's place. Closed: the
  // icon's connection is going.
  if (error != nullptr && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))) {
    g_error_free(error);
    return;
  }
  std::shared_ptr<SniItem> item = call->item.lock();
  if (!item) {
    g_clear_error(&error);
    return;
  }
  g_clear_object(&item->registering);
  SniTrayHost* host = call->host;
  if (error == nullptr) {
    const bool was_refused = item->refused;
    item->retry_ms = kFirstRetryMs;
    item->refused = false;
    if (was_refused) {
      g_message("tray item %s registered", item->bus_name.c_str());
      host->tell_taken_changed();
    }
    return;
  }
  // A watcher that went, or gave its name to another, is done with: the next owner of the
  // name gets the item when it appears.
  if (host->watcher_owner_ == call->watcher) {
    const bool was_refused = item->refused;
    if (!was_refused) {
      g_warning("tray item %s was not registered, trying again: %s", item->bus_name.c_str(),
                error->message);
    }
    item->refused = true;
    item->retry = g_timeout_add_full(G_PRIORITY_DEFAULT, item->retry_ms, on_retry, call.release(),
                                     free_registration);
    item->retry_ms = std::min(item->retry_ms * 2, kLastRetryMs);
    if (!was_refused) host->tell_taken_changed();
  }
  g_error_free(error);
}

int SniTrayHost::on_retry(void* data) {
  const auto* call = static_cast<const Registration*>(data);
  // The timer goes with the item, so the item is there while it runs.
  if (std::shared_ptr<SniItem> item = call->item.lock()) {
    item->retry = 0;  // this timer ends with this run
    call->host->register_item(item);
  }
  return G_SOURCE_REMOVE;
}

std::string SniTrayHost::add(std::string_view id, const TrayImage& image, std::string_view tooltip,
                             std::function<void(const TrayClick&)> on_click) {
  if (items_.find(id) != items_.end()) {
    return "a tray icon with the id " + std::string(id) + " exists already";
  }
  if (!tray_image_fits(image)) return "the tray icon picture does not match its size";
  GDBusInterfaceInfo* info = item_interface_info();
  if (info == nullptr) return "the tray item interface could not be read";

  auto item = std::make_shared<SniItem>();
  item->id = std::string(id);
  item->item_id = valid_utf8(app_id_ + "-" + item->id);
  item->bus_name = next_bus_name();
  item->pixmap = pixmap_variant(image);
  item->tooltip = valid_utf8(tooltip);
  item->on_click = std::move(on_click);

  std::string failure;
  item->conn = bus_connect(bus_address_, failure);
  if (item->conn == nullptr) return "no connection to the session bus: " + failure;

  GError* error = nullptr;
  item->registration = g_dbus_connection_register_object(item->conn, kItemPath, info, &kItemVTable,
                                                         new ItemRef(item), free_item_ref, &error);
  if (item->registration == 0) {
    failure = gerror_text(error);
    g_clear_error(&error);
    return "the tray item could not be served: " + failure;
  }

  constexpr guint32 kDoNotQueue = 4;
  GVariant* answer = g_dbus_connection_call_sync(
      item->conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", item->bus_name.c_str(), kDoNotQueue),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
  if (answer == nullptr) {
    failure = gerror_text(error);
    g_clear_error(&error);
    return "the tray item name could not be taken: " + failure;
  }
  guint32 reply = 0;
  g_variant_get(answer, "(u)", &reply);
  g_variant_unref(answer);
  constexpr guint32 kPrimaryOwner = 1;
  if (reply != kPrimaryOwner) return "the tray item name " + item->bus_name + " is taken";

  register_item(item);
  items_.emplace(item->id, std::move(item));
  return {};
}

bool SniTrayHost::exists(std::string_view id) { return items_.find(id) != items_.end(); }

bool SniTrayHost::remove(std::string_view id) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

bool SniTrayHost::set_image(std::string_view id, const TrayImage& image) {
  auto it = items_.find(id);
  if (it == items_.end() || !tray_image_fits(image)) return false;
  SniItem& item = *it->second;
  g_variant_unref(item.pixmap);
  item.pixmap = pixmap_variant(image);
  item.emit("NewIcon", nullptr);
  return true;
}

bool SniTrayHost::set_tooltip(std::string_view id, std::string_view tooltip) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  SniItem& item = *it->second;
  std::string text = valid_utf8(tooltip);
  if (item.tooltip == text) return true;
  item.tooltip = std::move(text);
  item.emit("NewToolTip", nullptr);
  return true;
}

bool SniTrayHost::set_visible(std::string_view id, bool visible) {
  auto it = items_.find(id);
  if (it == items_.end()) return false;
  SniItem& item = *it->second;
  if (item.visible == visible) return true;
  item.visible = visible;
  item.emit("NewStatus", g_variant_new("(s)", visible ? "Active" : "Passive"));
  return true;
}

std::optional<Rect> SniTrayHost::rect(std::string_view id) {
  auto it = items_.find(id);
  if (it == items_.end() || !it->second->last_activate) return std::nullopt;
  const Point& p = *it->second->last_activate;
  return Rect{p.x, p.y, 1, 1, false};
}

std::string SniTrayHost::bus_name(std::string_view id) const {
  auto it = items_.find(id);
  return it == items_.end() ? std::string() : it->second->bus_name;
}

bool SniTrayHost::taken(std::string_view id) const {
  auto it = items_.find(id);
  return it != items_.end() && !watcher_owner_.empty() && !it->second->refused;
}

void SniTrayHost::on_taken_changed(std::function<void()> changed) {
  taken_changed_ = std::move(changed);
}

void SniTrayHost::tell_taken_changed() const {
  if (taken_changed_) taken_changed_();
}

}  // namespace tally::platform
