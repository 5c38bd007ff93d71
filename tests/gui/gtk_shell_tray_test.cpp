// The shell hands its tray calls to the desktop's tray host.
#include <gio/gio.h>

#include "gui/gui_fixture.h"

namespace tally::test {
namespace {

// Counts the items the session bus's StatusNotifierWatcher lists in its
// RegisteredStatusNotifierItems property, giving 0 when there is no session bus or the call fails
// or takes over 5000 ms.
size_t registered_items() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 0;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  size_t n = 0;
  if (reply != nullptr) {
    GVariant* inner = nullptr;
    // Properties.Get wraps the value in a variant, so it is unwrapped before its children are
    // counted.
    g_variant_get(reply, "(v)", &inner);
    n = g_variant_n_children(inner);
    g_variant_unref(inner);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return n;
}

TEST(ShellTrayTest, TrayCallsReachTheTrayHost) {
  ASSERT_TRUE(gtk_started());
  auto shell = gtk_shell_create({});
  TrayImage image{2, 2, std::vector<uint8_t>(16, 0xff)};
  EXPECT_FALSE(shell->tray_exists("main"));
  ASSERT_EQ(shell->tray_create("main", image, "Limits", [](const TrayClick&) {}), "");
  EXPECT_TRUE(shell->tray_exists("main"));
  // The item reaches the tray host over D-Bus after tray_create returns, so the main loop is
  // pumped until the watcher lists exactly one item.
  EXPECT_TRUE(pump_until([] { return registered_items() == 1; }, 10s));
  EXPECT_TRUE(shell->tray_set_tooltip("main", "Other"));
  EXPECT_TRUE(shell->tray_set_image("main", image));
  EXPECT_TRUE(shell->tray_remove("main"));
  EXPECT_FALSE(shell->tray_exists("main"));
  // Once removed, the label is unknown, so calls on it report false.
  EXPECT_FALSE(shell->tray_set_visible("main", true));
}

}  // namespace
}  // namespace tally::test
