// StatusNotifierItem tray icons against the session's real watcher and host, and against a
// watcher of the test's own on a private bus for watcher restarts.
#include "platform/linux/gtk/tray_sni.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tally::platform {
namespace {

using VariantPtr = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

VariantPtr variant(GVariant* v) { return VariantPtr(v, &g_variant_unref); }

// Runs the default main context until done() holds; false when 5 s pass first.
bool pump_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  // A ticking source bounds each blocking iteration.
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

GDBusConnection* connect_to(const std::string& address) {
  GError* error = nullptr;
  gchar* session = nullptr;
  if (address.empty())
    session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
      session != nullptr ? session : address.c_str(), flags, nullptr, nullptr, &error);
  g_free(session);
  if (error != nullptr) {
    ADD_FAILURE() << "no bus: " << error->message;
    g_error_free(error);
  }
  return conn;
}

void disconnect(GDBusConnection*& conn) {
  if (conn == nullptr) return;
  g_dbus_connection_flush_sync(conn, nullptr, nullptr);  // answers given go out first
  g_dbus_connection_close_sync(conn, nullptr, nullptr);
  g_object_unref(conn);
  conn = nullptr;
}

// A method call answered while the main context runs, so that items served by this very
// thread can answer it. Answers nullptr (and the error text) on failure.
VariantPtr call(GDBusConnection* conn, const std::string& dest, const char* path, const char* iface,
                const char* method, GVariant* params, std::string* failure = nullptr) {
  struct Pending {
    bool done = false;
    GVariant* result = nullptr;
    std::string error;
  };
  // Kept on the heap: should the pump give up, the late answer still has somewhere to go.
  auto* pending = new Pending;
  g_dbus_connection_call(
      conn, dest.c_str(), path, iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000,
      nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        p->result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        if (error != nullptr) {
          p->error = error->message;
          g_error_free(error);
        }
        p->done = true;
      },
      pending);
  if (!pump_until([&] { return pending->done; })) {
    ADD_FAILURE() << method << " got no answer";
    return variant(nullptr);
  }
  if (failure != nullptr) *failure = pending->error;
  GVariant* result = pending->result;
  delete pending;
  return VariantPtr(result, &g_variant_unref);
}

// A property's value (unboxed), or nullptr.
VariantPtr property(GDBusConnection* conn, const std::string& dest, const char* path,
                    const char* iface, const char* name) {
  VariantPtr answer = call(conn, dest, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", iface, name));
  if (!answer) return variant(nullptr);
  GVariant* boxed = nullptr;
  g_variant_get(answer.get(), "(v)", &boxed);
  return variant(boxed);
}

VariantPtr item_property(GDBusConnection* conn, const std::string& bus_name, const char* name) {
  return property(conn, bus_name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
}

std::string item_text(GDBusConnection* conn, const std::string& bus_name, const char* name) {
  VariantPtr v = item_property(conn, bus_name, name);
  return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING)
             ? g_variant_get_string(v.get(), nullptr)
             : "<none>";
}

std::vector<std::string> registered_items(GDBusConnection* conn) {
  VariantPtr v = property(conn, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                          "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
  std::vector<std::string> names;
  if (!v) return names;
  GVariantIter iter;
  g_variant_iter_init(&iter, v.get());
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) names.emplace_back(name);
  return names;
}

// Watchers list an item by its bus name, some with the object path after it.
bool listed(const std::vector<std::string>& names, const std::string& bus_name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return n == bus_name || n.rfind(bus_name + "/", 0) == 0;
  });
}

bool has_owner(GDBusConnection* conn, const std::string& name) {
  VariantPtr v = call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner", g_variant_new("(s)", name.c_str()));
  gboolean owned = FALSE;
  if (v) g_variant_get(v.get(), "(b)", &owned);
  return owned != FALSE;
}

TrayImage picture(int width, int height, std::vector<uint8_t> rgba) {
  return TrayImage{width, height, std::move(rgba)};
}

// 3 x 2: opaque red, half-transparent (10, 20, 30), clear; then (1, 2, 3, 4), opaque white,
// opaque (0, 128, 255).
TrayImage known_picture() {
  return picture(3, 2, {255, 0, 0, 255, 10,  20,  30,  128, 0, 0,   0,   0,  //
                        1,   2, 3, 4,   255, 255, 255, 255, 0, 128, 255, 255});
}

class SniTray : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = SniTrayHost::create("com.example.tally");
    ASSERT_NE(host_, nullptr) << "no StatusNotifierWatcher on the session bus";
    client_ = connect_to("");
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    host_.reset();
    disconnect(client_);
  }

  std::string add(const std::string& id, const TrayImage& image = known_picture(),
                  const std::string& tooltip = "Tallymere") {
    return host_->add(id, image, tooltip, [this, id](const TrayClick& c) {
      clicks_.push_back({id, c});
    });
  }
  bool registered(const std::string& id) {
    return listed(registered_items(client_), host_->bus_name(id));
  }

  struct Click {
    std::string id;
    TrayClick click;
  };
  std::unique_ptr<SniTrayHost> host_;
  GDBusConnection* client_ = nullptr;
  std::vector<Click> clicks_;
};

TEST_F(SniTray, CreateChoosesTheItemHostWhileAWatcherIsThere) {
  std::unique_ptr<TrayHost> host = TrayHost::create("com.example.tally");
  EXPECT_NE(dynamic_cast<SniTrayHost*>(host.get()), nullptr);
}

TEST_F(SniTray, RegistersWithTheWatcherAndServesItsProperties) {
  ASSERT_EQ(add("main", known_picture(), "Codex <b>5%</b> & more"), "");
  const std::string name = host_->bus_name("main");
  EXPECT_EQ(name.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u)
      << name;
  EXPECT_TRUE(pump_until([&] { return registered("main"); }));

  EXPECT_EQ(item_text(client_, name, "Category"), "ApplicationStatus");
  EXPECT_EQ(item_text(client_, name, "Id"), "com.example.tally-main");
  EXPECT_EQ(item_text(client_, name, "Title"), "Tallymere");
  EXPECT_EQ(item_text(client_, name, "Status"), "Active");
  VariantPtr is_menu = item_property(client_, name, "ItemIsMenu");
  ASSERT_TRUE(is_menu);
  EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));

  // The tooltip text goes into the title field as it is.
  VariantPtr tip = item_property(client_, name, "ToolTip");
  ASSERT_TRUE(tip);
  ASSERT_STREQ(g_variant_get_type_string(tip.get()), "(sa(iiay)ss)");
  const gchar* title = nullptr;
  const gchar* body = nullptr;
  g_variant_get(tip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &body);
  EXPECT_STREQ(title, "Codex <b>5%</b> & more");
  EXPECT_STREQ(body, "");
}

TEST_F(SniTray, IconPixmapIsStraightArgbInNetworkOrder) {
  ASSERT_EQ(add("main"), "");
  VariantPtr pixmaps = item_property(client_, host_->bus_name("main"), "IconPixmap");
  ASSERT_TRUE(pixmaps);
  ASSERT_STREQ(g_variant_get_type_string(pixmaps.get()), "a(iiay)");
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &bytes);
  VariantPtr bytes_owner = variant(bytes);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  ASSERT_EQ(size, 24u);
  const std::vector<uint8_t> argb(data, data + size);
  const std::vector<uint8_t> expected = {255, 255, 0, 0, 128, 10,  20,  30,  0,   0, 0,   0,  //
                                         4,   1,   2, 3, 255, 255, 255, 255, 255, 0, 128, 255};
  EXPECT_EQ(argb, expected);
}

TEST_F(SniTray, ChangesReachTheItemAndAreSignalled) {
  ASSERT_EQ(add("main"), "");
  const std::string name = host_->bus_name("main");
  std::vector<std::string> signals;
  guint sub = g_dbus_connection_signal_subscribe(
      client_, name.c_str(), "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
         GVariant* params, gpointer data) {
        std::string entry = signal;
        if (g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
          const gchar* arg = nullptr;
          g_variant_get(params, "(&s)", &arg);
          entry += std::string(" ") + arg;
        }
        static_cast<std::vector<std::string>*>(data)->push_back(entry);
      },
      &signals, nullptr);
  // The match rule is in place once a round trip to the bus has been made.
  ASSERT_TRUE(has_owner(client_, name));
  auto seen = [&](const std::string& s) {
    return pump_until([&] { return std::count(signals.begin(), signals.end(), s) > 0; });
  };

  ASSERT_TRUE(host_->set_image("main", picture(1, 1, {9, 8, 7, 6})));
  EXPECT_TRUE(seen("NewIcon"));
  VariantPtr pixmaps = item_property(client_, name, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  gint32 w = 0;
  gint32 h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &w, &h, &bytes);
  VariantPtr bytes_owner = variant(bytes);
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{6, 9, 8, 7}));
  EXPECT_EQ(w * 10 + h, 11);

  ASSERT_TRUE(host_->set_tooltip("main", "Claude: 40% left"));
  EXPECT_TRUE(seen("NewToolTip"));
  VariantPtr tip = item_property(client_, name, "ToolTip");
  ASSERT_TRUE(tip);
  const gchar* title = nullptr;
  g_variant_get(tip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Claude: 40% left");

  // Bytes that are not UTF-8 would make the property unreadable; they are replaced.
  signals.clear();
  ASSERT_TRUE(host_->set_tooltip("main", std::string("bad \xff\0 bytes", 12)));
  EXPECT_TRUE(seen("NewToolTip"));
  tip = item_property(client_, name, "ToolTip");
  ASSERT_TRUE(tip);
  g_variant_get(tip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "bad \uFFFD\uFFFD bytes");

  ASSERT_TRUE(host_->set_visible("main", false));
  EXPECT_TRUE(seen("NewStatus Passive"));
  EXPECT_EQ(item_text(client_, name, "Status"), "Passive");
  EXPECT_TRUE(pump_until([&] { return registered("main"); }));  // hidden, not gone
  ASSERT_TRUE(host_->set_visible("main", true));
  EXPECT_TRUE(seen("NewStatus Active"));
  EXPECT_EQ(item_text(client_, name, "Status"), "Active");

  g_dbus_connection_signal_unsubscribe(client_, sub);
}

TEST_F(SniTray, ActivateIsALeftClickAtThePoint) {
  ASSERT_EQ(add("main"), "");
  ASSERT_EQ(add("model-1"), "");
  EXPECT_EQ(host_->rect("model-1"), std::nullopt);  // no click yet: no geometry

  std::string failure;
  ASSERT_TRUE(call(client_, host_->bus_name("model-1"), "/StatusNotifierItem",
                   "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 1210, 790),
                   &failure))
      << failure;
  ASSERT_TRUE(pump_until([&] { return !clicks_.empty(); }));
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_[0].id, "model-1");
  EXPECT_EQ(clicks_[0].click.kind, TrayClickKind::left_up);
  ASSERT_TRUE(clicks_[0].click.icon_rect);
  const Rect r = *clicks_[0].click.icon_rect;
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}),
            (std::vector<double>{1210, 790, 1, 1}));
  EXPECT_FALSE(r.logical);

  std::optional<Rect> kept = host_->rect("model-1");
  ASSERT_TRUE(kept);
  EXPECT_EQ((std::vector<double>{kept->x, kept->y, kept->width, kept->height}),
            (std::vector<double>{1210, 790, 1, 1}));
  EXPECT_EQ(host_->rect("main"), std::nullopt);  // the other icon was not clicked
}

TEST_F(SniTray, OtherActionsAreOtherClicksOrIgnored) {
  ASSERT_EQ(add("main"), "");
  const std::string name = host_->bus_name("main");
  struct Case {
    const char* method;
    GVariant* params;
    bool click;
  };
  const Case cases[] = {
      {"SecondaryActivate", g_variant_new("(ii)", 3, 4), true},
      {"ContextMenu", g_variant_new("(ii)", 3, 4), true},
      {"Scroll", g_variant_new("(is)", 120, "vertical"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    clicks_.clear();
    std::string failure;
    ASSERT_TRUE(call(client_, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", c.method,
                     c.params, &failure))
        << failure;
    // The handler runs in the dispatch that sends the answer: done before the answer arrives.
    ASSERT_EQ(clicks_.size(), c.click ? 1u : 0u);
    if (c.click) {
      EXPECT_EQ(clicks_[0].click.kind, TrayClickKind::other);
      EXPECT_FALSE(clicks_[0].click.icon_rect);
    }
  }
  EXPECT_EQ(host_->rect("main"), std::nullopt);
}

TEST_F(SniTray, AClickHandlerMayRemoveItsOwnIcon) {
  int calls = 0;
  ASSERT_EQ(host_->add("main", known_picture(), "t",
                       [&](const TrayClick&) {
                         ++calls;
                         EXPECT_TRUE(host_->remove("main"));
                       }),
            "");
  const std::string name = host_->bus_name("main");
  ASSERT_TRUE(call(client_, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                   g_variant_new("(ii)", 1, 1)));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(host_->exists("main"));
  EXPECT_TRUE(pump_until([&] { return !has_owner(client_, name); }));
}

TEST_F(SniTray, RemovingAnIconUnregistersItAndKeepsTheOthers) {
  ASSERT_EQ(add("main"), "");
  ASSERT_EQ(add("model-1"), "");
  const std::string main_name = host_->bus_name("main");
  const std::string model_name = host_->bus_name("model-1");
  EXPECT_NE(main_name, model_name);
  ASSERT_TRUE(pump_until([&] { return registered("main") && registered("model-1"); }));

  EXPECT_TRUE(host_->remove("model-1"));
  EXPECT_FALSE(host_->exists("model-1"));
  EXPECT_TRUE(pump_until([&] { return !has_owner(client_, model_name); }));
  EXPECT_TRUE(pump_until([&] {
    std::vector<std::string> names = registered_items(client_);
    return !listed(names, model_name) && listed(names, main_name);
  }));
  EXPECT_EQ(item_text(client_, main_name, "Id"), "com.example.tally-main");

  // Gone ids answer false everywhere; the id can be used again, under a new name.
  EXPECT_FALSE(host_->remove("model-1"));
  EXPECT_FALSE(host_->set_image("model-1", known_picture()));
  EXPECT_FALSE(host_->set_tooltip("model-1", "x"));
  EXPECT_FALSE(host_->set_visible("model-1", false));
  EXPECT_EQ(host_->rect("model-1"), std::nullopt);
  ASSERT_EQ(add("model-1"), "");
  EXPECT_NE(host_->bus_name("model-1"), model_name);
  EXPECT_TRUE(pump_until([&] { return registered("model-1"); }));
}

TEST_F(SniTray, RefusesBadPicturesAndDuplicateIds) {
  const TrayImage bad[] = {
      picture(2, 2, std::vector<uint8_t>(15)),  // one byte short
      picture(0, 0, {}),
      picture(-1, -4, std::vector<uint8_t>(16)),
  };
  for (const TrayImage& image : bad) {
    EXPECT_NE(add("main", image), "");
    EXPECT_FALSE(host_->exists("main"));
  }

  ASSERT_EQ(add("main"), "");
  const std::string name = host_->bus_name("main");
  EXPECT_NE(add("main", picture(1, 1, {1, 2, 3, 4})), "");
  EXPECT_EQ(host_->bus_name("main"), name);
  EXPECT_FALSE(host_->set_image("main", bad[0]));
  VariantPtr pixmaps = item_property(client_, name, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  gint32 w = 0;
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &w, nullptr, nullptr);
  EXPECT_EQ(w, 3);  // the picture from before
}

// --- Watcher restarts, on a private bus with a watcher of the test's own ---------------------

// A dbus-daemon of the test's own, ended when the object goes.
class PrivateBus {
 public:
  PrivateBus() {
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address", nullptr};
    gint out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<gchar**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << "dbus-daemon: " << error->message;
      g_error_free(error);
      return;
    }
    char buf[512];
    std::string line;
    pollfd pfd{out, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&pfd, 1, 5000) > 0) {
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out);
    if (line.find('\n') != std::string::npos) address_ = line.substr(0, line.find('\n'));
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string address_;
};

// Owns org.kde.StatusNotifierWatcher on its own connection and records registrations.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address) {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
          <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
        </interface></node>)xml",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
          const gchar* name = nullptr;
          g_variant_get(params, "(&s)", &name);
          static_cast<FakeWatcher*>(data)->registered.emplace_back(name);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    conn_ = connect_to(address);
    if (conn_ == nullptr) return;
    g_dbus_connection_register_object(conn_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    VariantPtr answer =
        call(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u));
    guint32 reply = 0;
    if (answer) g_variant_get(answer.get(), "(u)", &reply);
    EXPECT_EQ(reply, 1u) << "the watcher name was not taken";
  }
  ~FakeWatcher() { disconnect(conn_); }

  std::vector<std::string> registered;

 private:
  GDBusConnection* conn_ = nullptr;
};

TEST(SniTrayWatcher, ItemsRegisterAgainWithANewWatcher) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  EXPECT_EQ(SniTrayHost::create("com.example.tally", bus.address()), nullptr)
      << "no watcher yet: no item host";

  auto first = std::make_unique<FakeWatcher>(bus.address());
  std::unique_ptr<SniTrayHost> host = SniTrayHost::create("com.example.tally", bus.address());
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->add("main", known_picture(), "t", nullptr), "");
  const std::string main_name = host->bus_name("main");
  ASSERT_TRUE(pump_until([&] { return !first->registered.empty(); }));
  EXPECT_EQ(first->registered, std::vector<std::string>{main_name});

  // The watcher goes; an icon added meanwhile waits for the next one.
  first.reset();
  GDBusConnection* probe = connect_to(bus.address());
  ASSERT_TRUE(pump_until([&] { return !has_owner(probe, "org.kde.StatusNotifierWatcher"); }));
  ASSERT_EQ(host->add("model-1", known_picture(), "t", nullptr), "");
  const std::string model_name = host->bus_name("model-1");

  FakeWatcher second(bus.address());
  ASSERT_TRUE(pump_until([&] { return second.registered.size() >= 2; }));
  std::vector<std::string> names = second.registered;
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {main_name, model_name};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  host.reset();
  disconnect(probe);
}

}  // namespace
}  // namespace tally::platform
