// StatusNotifierItem tray icons against the session's real watcher and host, and against a
// watcher of the test's own on a private bus for watcher restarts.
#include "platform/linux/gtk/tray_sni.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/gtk/tray_host.h"

namespace tally::platform {
namespace {

using VariantPtr = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

VariantPtr variant(GVariant* v) { return VariantPtr(v, &g_variant_unref); }

// Runs the default main context until done() holds; false when `seconds` pass first.
bool pump_until(const std::function<bool()>& done, int seconds = 5) {
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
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
    ASSERT_NE(host_, nullptr) << "no session bus";
    client_ = connect_to("");
    ASSERT_NE(client_, nullptr);
    // An item host is made whether or not a tray is there; these tests need the session's.
    ASSERT_TRUE(has_owner(client_, "org.kde.StatusNotifierWatcher"))
        << "no StatusNotifierWatcher on the session bus";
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

TEST_F(SniTray, WithAWatcherThereTheIconIsAnItemWithNoStatusIcon) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  std::unique_ptr<TrayHost> made = TrayHost::create("com.example.tally");
  auto* tray = dynamic_cast<TrayChoice*>(made.get());
  ASSERT_NE(tray, nullptr);
  ASSERT_EQ(tray->add("main", known_picture(), "t", nullptr), "");
  // Not even while the watcher is being asked: a tray of both kinds would show it twice.
  EXPECT_EQ(tray->status_icon("main"), nullptr);
  const std::string name = tray->bus_name("main");
  EXPECT_TRUE(pump_until([&] { return listed(registered_items(client_), name); }));
  EXPECT_EQ(tray->status_icon("main"), nullptr);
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

// The bound of a wait for a registration that is tried again after a pause: far beyond the
// pauses (a few seconds at most) on a busy machine, well within the suite's limit.
constexpr int kRetryWaitS = 30;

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

// Owns org.kde.StatusNotifierWatcher on its own connection and records registrations. While
// `refusing`, it answers them "UnknownObject", as a tray does that has taken the name but does
// not serve the watcher yet, and counts them in `refused`.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address, bool refusing_at_first = false)
      : refusing(refusing_at_first) {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
          <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
          <signal name="StatusNotifierHostRegistered"/>
        </interface></node>)xml",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeWatcher*>(data);
          if (self->refusing) {
            ++self->refused;
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownObject", "not served yet");
            return;
          }
          const gchar* name = nullptr;
          g_variant_get(params, "(&s)", &name);
          self->registered.emplace_back(name);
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

  // Tells that a host has registered with this watcher.
  void host_registered() {
    g_dbus_connection_emit_signal(conn_, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered",
                                  nullptr, nullptr);
  }

  bool refusing;
  int refused = 0;
  std::vector<std::string> registered;

 private:
  GDBusConnection* conn_ = nullptr;
};

TEST(SniTrayWatcher, ItemsRegisterAgainWithANewWatcher) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  // No watcher yet: the items wait for the first one.
  std::unique_ptr<SniTrayHost> host = SniTrayHost::create("com.example.tally", bus.address());
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->add("main", known_picture(), "t", nullptr), "");
  const std::string main_name = host->bus_name("main");
  EXPECT_FALSE(host->taken("main"));

  auto first = std::make_unique<FakeWatcher>(bus.address());
  ASSERT_TRUE(pump_until([&] { return !first->registered.empty(); }));
  EXPECT_TRUE(host->taken("main"));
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

TEST(SniTrayWatcher, ARegistrationRefusedByAWatcherStillStartingIsTriedAgain) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeWatcher watcher(bus.address(), /*refusing_at_first=*/true);
  std::unique_ptr<SniTrayHost> host = SniTrayHost::create("com.example.tally", bus.address());
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->add("main", known_picture(), "t", nullptr), "");
  ASSERT_TRUE(pump_until([&] { return watcher.refused >= 1; }));

  watcher.refusing = false;  // now served
  ASSERT_TRUE(pump_until([&] { return !watcher.registered.empty(); }, kRetryWaitS));
  EXPECT_EQ(watcher.registered, std::vector<std::string>{host->bus_name("main")});
}

TEST(SniTrayWatcher, ItemsRegisterAgainWhenAHostRegistersWithTheWatcher) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeWatcher watcher(bus.address());
  std::unique_ptr<SniTrayHost> host = SniTrayHost::create("com.example.tally", bus.address());
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->add("main", known_picture(), "t", nullptr), "");
  ASSERT_EQ(host->add("model-1", known_picture(), "t", nullptr), "");
  ASSERT_TRUE(pump_until([&] { return watcher.registered.size() >= 2; }));

  // A tray started again beside the watcher that stayed knows none of the items.
  watcher.host_registered();
  ASSERT_TRUE(pump_until([&] { return watcher.registered.size() >= 4; }));
  std::vector<std::string> names = watcher.registered;
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {host->bus_name("main"), host->bus_name("main"),
                                       host->bus_name("model-1"), host->bus_name("model-1")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// The XEmbed status icons of this process: GTK makes each a toplevel window of its own.
int status_icon_windows() {
  GList* windows = gtk_window_list_toplevels();
  int count = 0;
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (g_str_equal(G_OBJECT_TYPE_NAME(w->data), "GtkTrayIcon")) ++count;
  }
  g_list_free(windows);
  return count;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// What a status icon shows: its first pixel (RGBA), its tooltip and whether it is visible.
struct FallbackLook {
  std::vector<int> first_pixel;
  std::string tooltip;
  bool visible = false;
  bool operator==(const FallbackLook&) const = default;
};
FallbackLook fallback_look(GtkStatusIcon* icon) {
  FallbackLook look;
  if (GdkPixbuf* pixbuf = gtk_status_icon_get_pixbuf(icon)) {
    const guint8* p = gdk_pixbuf_read_pixels(pixbuf);
    look.first_pixel = {p[0], p[1], p[2], p[3]};
  }
  gchar* text = gtk_status_icon_get_tooltip_text(icon);
  look.tooltip = text != nullptr ? text : "<none>";
  g_free(text);
  look.visible = gtk_status_icon_get_visible(icon) != FALSE;
  return look;
}
#pragma GCC diagnostic pop

void fallback_left_click(GtkStatusIcon* icon) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.button = 1;
  gboolean handled = FALSE;
  g_signal_emit_by_name(icon, "button-release-event", event, &handled);
  gdk_event_free(event);
}

TEST(SniTrayWatcher, AStatusIconShowsTheIconWhileNoWatcherTakesItsItem) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const int status_icons = status_icon_windows();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  GDBusConnection* client = connect_to(bus.address());
  ASSERT_NE(client, nullptr);
  std::unique_ptr<TrayHost> made = TrayHost::create("com.example.tally", bus.address());
  auto* tray = dynamic_cast<TrayChoice*>(made.get());
  ASSERT_NE(tray, nullptr);
  std::vector<TrayClick> clicks;
  ASSERT_EQ(tray->add("main", known_picture(), "Tallymere",
                      [&](const TrayClick& c) { clicks.push_back(c); }),
            "");
  const std::string name = tray->bus_name("main");
  ASSERT_FALSE(name.empty()) << "no item waiting for a watcher";

  // No watcher on the bus: a status icon, which follows the icon's changes.
  GtkStatusIcon* first = tray->status_icon("main");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(status_icon_windows(), status_icons + 1);
  ASSERT_TRUE(tray->set_tooltip("main", "Claude: 40% left"));
  ASSERT_TRUE(tray->set_image("main", picture(1, 1, {9, 8, 7, 6})));
  EXPECT_EQ(fallback_look(first), (FallbackLook{{9, 8, 7, 6}, "Claude: 40% left", true}));

  // A watcher that refuses the item (a tray that has taken the name and does not serve yet):
  // the status icon stays, or comes back, until the watcher takes the item.
  auto watcher = std::make_unique<FakeWatcher>(bus.address(), /*refusing_at_first=*/true);
  ASSERT_TRUE(pump_until([&] { return watcher->refused >= 1 && tray->status_icon("main"); }));
  watcher->refusing = false;
  EXPECT_TRUE(pump_until(
      [&] { return !watcher->registered.empty() && tray->status_icon("main") == nullptr; },
      kRetryWaitS));
  EXPECT_EQ(watcher->registered, std::vector<std::string>{name});
  EXPECT_EQ(status_icon_windows(), status_icons) << "the status icon was not freed";
  // The item shows what the status icon showed.
  EXPECT_EQ(item_text(client, name, "Status"), "Active");
  VariantPtr tip = item_property(client, name, "ToolTip");
  ASSERT_TRUE(tip);
  const gchar* title = nullptr;
  g_variant_get(tip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Claude: 40% left");

  // The watcher goes: the status icon comes back as the icon is now (hidden meanwhile), and
  // its click is the icon's.
  ASSERT_TRUE(tray->set_visible("main", false));
  watcher.reset();
  ASSERT_TRUE(pump_until([&] { return tray->status_icon("main") != nullptr; }));
  EXPECT_EQ(fallback_look(tray->status_icon("main")),
            (FallbackLook{{9, 8, 7, 6}, "Claude: 40% left", false}));
  fallback_left_click(tray->status_icon("main"));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].kind, TrayClickKind::left_up);

  // The next watcher takes it at once; removing the icon ends both.
  FakeWatcher second(bus.address());
  ASSERT_TRUE(pump_until([&] { return !second.registered.empty() && !tray->status_icon("main"); }));
  EXPECT_EQ(second.registered, std::vector<std::string>{name});
  EXPECT_TRUE(tray->remove("main"));
  EXPECT_FALSE(tray->exists("main"));
  EXPECT_TRUE(pump_until([&] { return !has_owner(client, name); }));
  EXPECT_EQ(tray->status_icon("main"), nullptr);
  made.reset();
  disconnect(client);
}

// The session's tray host (its watcher and host in one process), on the test's own bus and the
// session's display. What it writes goes to a file of its own, for the messages of the test.
class TrayProcess {
 public:
  explicit TrayProcess(const std::string& address) : address_(address) {
    gchar* path = nullptr;
    log_ = g_file_open_tmp("tray-host-XXXXXX.log", &path, nullptr);
    if (path != nullptr) log_path_ = path;
    g_free(path);
    start();
  }
  ~TrayProcess() {
    end(SIGTERM);
    if (log_ >= 0) close(log_);
    if (!log_path_.empty()) unlink(log_path_.c_str());
  }

  void start() {
    gchar** env =
        g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    const gchar* argv[] = {"gtk-sni-tray-standalone", "--watcher", nullptr};
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes_and_fds(
            nullptr, argv, env,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, -1, log_, log_, nullptr, nullptr, 0, &pid_, nullptr, nullptr, nullptr,
            &error)) {
      ADD_FAILURE() << "gtk-sni-tray-standalone: " << error->message;
      g_error_free(error);
    }
    g_strfreev(env);
  }
  // The tray ended without being told to.
  bool ended_by_itself() {
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    g_spawn_close_pid(pid_);
    pid_ = 0;
    return true;
  }
  void end(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }
  // The end of what the tray wrote, over all its starts.
  std::string output() const {
    gchar* text = nullptr;
    gsize size = 0;
    if (log_path_.empty() || !g_file_get_contents(log_path_.c_str(), &text, &size, nullptr)) {
      return "(not kept)";
    }
    std::string all(text, size);
    g_free(text);
    constexpr std::size_t kShown = 1500;
    return all.size() > kShown ? "..." + all.substr(all.size() - kShown) : all;
  }

 private:
  std::string address_;
  GPid pid_ = 0;
  int log_ = -1;
  std::string log_path_;
};

// True at most once per tenth of a second: for checks that ask the bus, within a pump.
class Every {
 public:
  bool due() {
    const gint64 now = g_get_monotonic_time();
    if (now - last_ < G_USEC_PER_SEC / 10) return false;
    last_ = now;
    return true;
  }

 private:
  gint64 last_ = 0;
};

// Keeps the test's tray running and tells, when a wait fails, whether the tray or the program
// was at fault. The tray can end at its start, before it is up: its host half may ask the
// watcher of its own process before that serves ("Pattern match failure" in its output). It is
// then started again, and that is no fault of the program's. Up: its watcher owns the
// watcher's name and has a host registered. A tray that ends once it is up is not started
// again: the program's items may have ended it.
class TrayKeeper {
 public:
  TrayKeeper(TrayProcess& tray, GDBusConnection* conn) : tray_(tray), conn_(conn) {}

  // Called within waits.
  void keep() {
    if (tray_.ended_by_itself()) {
      if (up_) {
        ended_after_up_ = true;
        return;
      }
      ++ended_before_up_;
      tray_.start();
      return;
    }
    if (!up_ && !ended_after_up_ && every_.due()) up_ = tray_up();
  }
  // The test ended the tray and started it again.
  void started_again() { up_ = false; }

  // A wait failed: true when the tray was not up, which tells nothing of the program.
  bool tray_at_fault() const { return !up_ && !ended_after_up_; }
  std::string story() const {
    std::string text = ended_after_up_ ? "the tray host ended by itself after it was up"
                       : up_           ? "the tray host was up"
                                       : "the tray host never came up";
    return text + " (it ended " + std::to_string(ended_before_up_) +
           " times before it was up); its output:\n" + tray_.output();
  }

 private:
  bool tray_up() {
    if (!has_owner(conn_, "org.kde.StatusNotifierWatcher")) return false;
    std::string failure;
    VariantPtr answer = call(
        conn_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
        &failure);
    if (!answer) return false;
    GVariant* boxed = nullptr;
    g_variant_get(answer.get(), "(v)", &boxed);
    VariantPtr value = variant(boxed);
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value.get()) != FALSE;
  }

  TrayProcess& tray_;
  GDBusConnection* conn_;
  Every every_;
  bool up_ = false;
  bool ended_after_up_ = false;
  int ended_before_up_ = 0;
};

// A connection of the test's own that follows the watcher's name and counts the watcher's
// word that it has `item`.
class WatcherProbe {
 public:
  explicit WatcherProbe(const std::string& address) : conn(connect_to(address)) {
    if (conn == nullptr) return;
    watch_ = g_bus_watch_name_on_connection(
        conn, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
          static_cast<WatcherProbe*>(self)->watcher = true;
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<WatcherProbe*>(self)->watcher = false;
        },
        this, nullptr);
    sub_ = g_dbus_connection_signal_subscribe(
        conn, "org.kde.StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        "StatusNotifierItemRegistered", "/StatusNotifierWatcher", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer self) {
          auto* probe = static_cast<WatcherProbe*>(self);
          const gchar* name = nullptr;
          if (g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
            g_variant_get(params, "(&s)", &name);
          }
          if (name != nullptr && !probe->item.empty() && listed({name}, probe->item)) {
            ++probe->item_told;
          }
        },
        this, nullptr);
    // The match rules are in place once a round trip to the bus has been made.
    has_owner(conn, "org.kde.StatusNotifierWatcher");
  }
  ~WatcherProbe() {
    if (conn == nullptr) return;
    g_dbus_connection_signal_unsubscribe(conn, sub_);
    g_bus_unwatch_name(watch_);
    disconnect(conn);
  }

  GDBusConnection* conn;
  bool watcher = false;  // the watcher's name has an owner
  std::string item;
  int item_told = 0;  // StatusNotifierItemRegistered for `item`

 private:
  guint watch_ = 0;
  guint sub_ = 0;
};

TEST(SniTrayWatcher, TheIconComesBackAfterTheTrayIsKilledAndStartedAgain) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  WatcherProbe probe(bus.address());
  ASSERT_NE(probe.conn, nullptr);
  TrayProcess tray(bus.address());
  TrayKeeper keeper(tray, probe.conn);
  ASSERT_TRUE(pump_until(
      [&] {
        keeper.keep();
        return probe.watcher;
      },
      kRetryWaitS))
      << keeper.story();
  std::unique_ptr<SniTrayHost> host = SniTrayHost::create("com.example.tally", bus.address());
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->add("main", known_picture(), "t", nullptr), "");
  probe.item = host->bus_name("main");

  constexpr int kRestarts = 5;
  for (int round = 0; round <= kRestarts; ++round) {
    SCOPED_TRACE("tray started " + std::to_string(round + 1) + " times");
    if (!pump_until(
            [&] {
              keeper.keep();
              return probe.item_told > 0;
            },
            kRetryWaitS)) {
      if (keeper.tray_at_fault()) GTEST_SKIP() << keeper.story();
      FAIL() << "the watcher was not told of the item; " << keeper.story();
    }
    EXPECT_TRUE(listed(registered_items(probe.conn), probe.item));
    if (round == kRestarts) break;
    tray.end(SIGKILL);  // as a crash ends it
    ASSERT_TRUE(pump_until([&] { return !probe.watcher; }));
    probe.item_told = 0;
    tray.start();
    keeper.started_again();
  }
}

// The bus name of the registered item whose Id is `id`, "" when the watcher lists none.
std::string item_with_id(GDBusConnection* conn, const std::string& id) {
  for (const std::string& entry : registered_items(conn)) {
    const std::string name = entry.substr(0, entry.find('/'));
    if (item_text(conn, name, "Id") == id) return name;
  }
  return {};
}

TEST(SniTrayWatcher, TheIconMovesToATrayStartedAfterIt) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const int status_icons = status_icon_windows();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  WatcherProbe probe(bus.address());
  ASSERT_NE(probe.conn, nullptr);
  std::unique_ptr<TrayHost> tray_icons = TrayHost::create("com.example.tally", bus.address());
  ASSERT_NE(tray_icons, nullptr);
  int clicks = 0;
  ASSERT_EQ(tray_icons->add("main", known_picture(), "Claude: 40% left",
                            [&](const TrayClick&) { ++clicks; }),
            "");
  // No tray yet: the icon is shown the only other way there is.
  EXPECT_EQ(status_icon_windows(), status_icons + 1);
  // The program runs alone meanwhile: with no watcher it has nothing to wait for, so its
  // pending events are all there is to handle before the tray starts.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  TrayProcess tray(bus.address());
  TrayKeeper keeper(tray, probe.conn);
  Every every;
  std::string item;
  if (!pump_until(
          [&] {
            keeper.keep();
            if (every.due()) item = item_with_id(probe.conn, "com.example.tally-main");
            return !item.empty() && status_icon_windows() == status_icons;
          },
          kRetryWaitS)) {
    if (keeper.tray_at_fault()) GTEST_SKIP() << keeper.story();
    FAIL() << (item.empty() ? "the watcher lists no item of the icon"
                            : "the status icon stayed beside the item")
           << "; " << keeper.story();
  }
  // The same icon: its tooltip, and its click.
  VariantPtr tip = item_property(probe.conn, item, "ToolTip");
  ASSERT_TRUE(tip);
  const gchar* title = nullptr;
  g_variant_get(tip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Claude: 40% left");
  ASSERT_TRUE(call(probe.conn, item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                   "Activate", g_variant_new("(ii)", 5, 5)));
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tally::platform
