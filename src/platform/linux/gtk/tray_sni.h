// Tray icons as StatusNotifierItems over D-Bus. Each icon gets a bus connection of its own
// that owns the name "org.kde.StatusNotifierItem-<pid>-<n>" and serves the item at
// /StatusNotifierItem; removing the icon closes the connection, so the watcher sees the name
// go. Items wait while no watcher is on the bus, and register whenever a watcher appears (the
// first one too: the tray may start after the program) and whenever a host registers with the
// watcher (a tray started again may keep the watcher it found); a registration the watcher
// refuses is tried again, with a growing pause, for as long as that watcher keeps the name.
// Main thread only: the items answer the host from the thread-default main context of the
// thread that created them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/gtk/tray_host.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GVariant GVariant;

namespace tally::platform {

struct SniItem;

class SniTrayHost final : public TrayHost {
 public:
  // Answers nullptr when the bus cannot be reached. An empty bus_address means the session bus.
  static std::unique_ptr<SniTrayHost> create(std::string_view app_id,
                                             std::string_view bus_address = {});
  ~SniTrayHost() override;
  SniTrayHost(const SniTrayHost&) = delete;
  SniTrayHost& operator=(const SniTrayHost&) = delete;

  std::string add(std::string_view id, const TrayImage& image, std::string_view tooltip,
                  std::function<void(const TrayClick&)> on_click) override;
  bool exists(std::string_view id) override;
  bool remove(std::string_view id) override;
  bool set_image(std::string_view id, const TrayImage& image) override;
  bool set_tooltip(std::string_view id, std::string_view tooltip) override;
  bool set_visible(std::string_view id, bool visible) override;
  // The item protocol reports no geometry: the point of the last Activate as a 1 x 1
  // rectangle (physical), else nothing.
  std::optional<Rect> rect(std::string_view id) override;

  // The bus name an icon's item owns; "" for an unknown id.
  std::string bus_name(std::string_view id) const;

  // Whether a watcher takes the icon's item: one is on the bus, and it has not refused the
  // item or has accepted it since (an item still being asked counts as taken). False for an
  // unknown id.
  bool taken(std::string_view id) const;
  // Called, on the main thread, after a change that may change what taken() answers.
  void on_taken_changed(std::function<void()> changed);

 private:
  SniTrayHost(std::string app_id, std::string bus_address, GDBusConnection* bus,
              std::string watcher_owner);
  // The one way an item registers: with the current watcher, in place of any registration
  // under way or waiting for its next try. With no watcher it only drops those.
  void register_item(const std::shared_ptr<SniItem>& item);
  void register_all();
  void tell_taken_changed() const;
  static void on_watcher_appeared(GDBusConnection* bus, const char* name, const char* owner,
                                  void* self);
  static void on_watcher_vanished(GDBusConnection* bus, const char* name, void* self);
  static void on_host_registered(GDBusConnection* bus, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant* params,
                                 void* self);
  static void on_registered(GObject* source, GAsyncResult* result, void* data);
  static int on_retry(void* data);

  std::string app_id_;
  std::string bus_address_;
  GDBusConnection* bus_ = nullptr;  // watches the watcher
  unsigned watch_id_ = 0;
  unsigned host_signal_ = 0;   // StatusNotifierHostRegistered
  std::string watcher_owner_;  // unique name of the current watcher, "" while there is none
  std::map<std::string, std::shared_ptr<SniItem>, std::less<>> items_;
  std::function<void()> taken_changed_;
};

}  // namespace tally::platform
