// The desktop services: notifications on the session's notification server (a mock that
// records calls), the autostart entry, and opening links through GIO.
#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui_fixture.h"
#include "platform/linux/gtk/gtk_autostart.h"
#include "platform/linux/gtk/gtk_open_url.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally::test {
namespace {

namespace fs = std::filesystem;

// One Notify call as the mock recorded it. The fields come from Notify's arguments 0, 3, 4 and 5:
// the app name, summary, body and action list.
struct NotifyCall {
  std::string app, summary, body;
  std::vector<std::string> actions;
};

// The Notify calls the mock server has seen.
std::vector<NotifyCall> notify_calls() {
  std::vector<NotifyCall> out;
  // The session bus is fetched on each call. Without a bus the list comes back empty, so a test
  // then fails on its size check.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return out;
  // The mock's GetCalls answers every recorded method call as (timestamp, method name, arguments
  // boxed as variants). With a null error, a failed call leaves reply null and the list empty.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.DBus.Mock", "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) {
    GVariantIter* calls = nullptr;
    g_variant_get(reply, "(a(tsav))", &calls);
    guint64 when = 0;
    const char* method = nullptr;
    GVariantIter* args = nullptr;
    // Each round, g_variant_iter_loop frees the previous args iterator and the borrowed method
    // string, so neither may be kept past the loop body.
    while (g_variant_iter_loop(calls, "(t&sav)", &when, &method, &args)) {
      if (std::string(method) != "Notify") continue;
      std::vector<GVariant*> a;
      GVariant* v = nullptr;
      // Each argument is boxed in a variant ("av"). g_variant_get_variant unwraps it with a new
      // reference, so the box can be released at once.
      while ((v = g_variant_iter_next_value(args)) != nullptr) {
        a.push_back(g_variant_get_variant(v));
        g_variant_unref(v);
      }
      // A Notify with fewer than six arguments is skipped rather than read out of range. Otherwise
      // index 0 is the app name, 3 the summary, 4 the body and 5 the actions as alternating key
      // and label.
      if (a.size() >= 6) {
        NotifyCall c{g_variant_get_string(a[0], nullptr),
                     g_variant_get_string(a[3], nullptr),
                     g_variant_get_string(a[4], nullptr),
                     {}};
        gsize n = 0;
        // g_variant_get_strv gives a new array of borrowed strings, so only the array is freed,
        // after each string is copied.
        const char** actions = g_variant_get_strv(a[5], &n);
        for (gsize i = 0; i < n; ++i) c.actions.emplace_back(actions[i]);
        g_free(actions);
        out.push_back(std::move(c));
      }
      // Every unwrapped argument is released, whether or not the call was kept.
      for (GVariant* x : a) g_variant_unref(x);
    }
    g_variant_iter_free(calls);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return out;
}

TEST(NotifyTest, NotificationReachesTheServerEscapedAndItsClickComesBack) {
  ASSERT_TRUE(gtk_started());
  auto shell = gtk_shell_create({});
  int clicks = 0;
  shell->set_notification_click_handler([&] {
    EXPECT_TRUE(shell->on_main_thread());
    ++clicks;
  });
  // notify answers "" on success. The texts hold each character that markup escaping must change.
  ASSERT_EQ(shell->notify("Limits <b>&", "5% left <i>x</i> \"q\""), "");

  auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].app, "Tallymere");
  // Each special character becomes its entity, e.g. "<b>&" arrives as "&lt;b&gt;&amp;", so the
  // server shows the text instead of reading it as markup.
  EXPECT_EQ(calls[0].summary, "Limits &lt;b&gt;&amp;");
  EXPECT_EQ(calls[0].body, "5% left &lt;i&gt;x&lt;/i&gt; &quot;q&quot;");
  ASSERT_GE(calls[0].actions.size(), 2u);
  // "default" is the key the notification spec uses for a click on the notification itself.
  // ActionInvoked below names the same key.
  EXPECT_EQ(calls[0].actions[0], "default");

  // The server reports a click on notification 1 (the mock numbers them from 1).
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  // ActionInvoked carries (id, action key). The mock's EmitSignal takes them as an array of
  // variants, with "us" as their signature.
  GVariant* args[] = {g_variant_new_variant(g_variant_new_uint32(1)),
                      g_variant_new_variant(g_variant_new_string("default"))};
  GVariant* result = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.DBus.Mock", "EmitSignal",
      g_variant_new("(sss@av)", "org.freedesktop.Notifications", "ActionInvoked", "us",
                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, args, 2)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(result, nullptr);
  g_variant_unref(result);
  g_object_unref(bus);
  // The signal arrives through the main loop, so the count is polled while the loop is pumped for
  // up to 10 s.
  EXPECT_TRUE(pump_until([&] { return clicks == 1; }, 10s));
}

TEST(AutostartTest, EntryIsWrittenWithTheQuotedProgramPathAndRemoved) {
  TempDir dir;
  // The environment view holds only XDG_CONFIG_HOME, so the entry lands under the temporary
  // folder.
  ScopedEnv scoped(std::make_shared<MapEnv>(
      std::map<std::string, std::string>{{"XDG_CONFIG_HOME", dir.path()}}));
  auto shell = gtk_shell_create({});
  const fs::path entry = dir / "autostart/com.kestrelwick.ombrisca.desktop";
  // Before any write there is no entry, so the state reads as off.
  EXPECT_EQ(shell->autostart_get(), false);

  ASSERT_EQ(shell->autostart_set(true), "");
  EXPECT_EQ(shell->autostart_get(), true);
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  // Any character that desktop_exec_quote escapes would change the expected Exec line, so the
  // running path must have none.
  ASSERT_EQ(program.find_first_of("\"`$\\% \n"), std::string::npos)
      << "the test needs a plain path";
  auto text = file_read(entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
  // Exec holds the running program's own path, read from /proc/self/exe, in double quotes.
  EXPECT_NE(text->find("\nExec=\"" + program + "\"\n"), std::string::npos) << *text;

  ASSERT_EQ(shell->autostart_set(false), "");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(shell->autostart_get(), false);
  // Turning off an entry that is already gone still answers "".
  EXPECT_EQ(shell->autostart_set(false), "");  // already off
}

TEST(AutostartTest, FolderComesFromXdgConfigHomeElseHome) {
  TempDir dir;
  const std::string d = dir.path().string();
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<std::string> path;
  };
  // An absolute XDG_CONFIG_HOME is used as given. A relative or empty one falls back to
  // HOME/.config. With neither variable there is no path.
  const std::vector<Case> cases = {
      {{{"XDG_CONFIG_HOME", d + "/cfg"}, {"HOME", d}},
       d + "/cfg/autostart/com.kestrelwick.ombrisca.desktop"},
      {{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOME", d}},
       d + "/.config/autostart/com.kestrelwick.ombrisca.desktop"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", d}},
       d + "/.config/autostart/com.kestrelwick.ombrisca.desktop"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv scoped(std::make_shared<MapEnv>(c.vars));
    auto path = autostart_entry_path();
    EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path);
    // With no folder, a write must report an error, and the existence check must answer nullopt
    // rather than false.
    if (!c.path) {
      EXPECT_NE(autostart_write(true), "");
      EXPECT_EQ(autostart_exists(), std::nullopt);
    }
  }
}

TEST(AutostartTest, ExecArgumentsAreQuotedAndEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/tallymere", R"("/usr/bin/tallymere")"},
      {"/opt/My Apps/tallymere", R"("/opt/My Apps/tallymere")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/50%/x", R"("/50%%/x")"},
      {"/a\nb\tc", R"("/a\nb\tc")"},
  };
  // For example, /a"b becomes "/a\\"b": Exec quoting puts one backslash before the quote, and the
  // desktop file's string escaping doubles it. A backslash likewise ends up as four, % is doubled,
  // and newline and tab become the escapes \n and \t.
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(desktop_exec_quote(arg), quoted) << arg;
}

// The refusal is empty exactly when the address may be opened. Only http or https in either case
// with "//" and a host, and mailto, pass. Other schemes, a missing "//" or host, spaces, newlines,
// plain paths and "" are refused.
TEST(OpenUrlTest, OnlyWebAndMailAddressesAreOpened) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/a?b=1&c=2", true},
      {"HTTP://example.com", true},
      {"mailto:support@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"ms-settings:notifications", false},
      {"tel:+123", false},
      {"https:example.com", false},
      {"https://", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"/etc/passwd", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    std::string refusal = url_open_refusal(url);
    EXPECT_EQ(refusal.empty(), allowed) << url << ": " << refusal;
  }
}

// A stand-in browser and mail program, made the desktop's default for web and mail addresses,
// that writes down each address it was given in `dir`/opened and the GDK_BACKEND it got in
// `dir`/backend ("(unset)" for none). Answers false when it could not be put in place.
bool stand_in_handler_install(const fs::path& dir) {
  // Both variables must be set. SetUp, the only caller, checks this before calling.
  const fs::path data_home = std::getenv("XDG_DATA_HOME");
  const fs::path config_home = std::getenv("XDG_CONFIG_HOME");
  const fs::path script = dir / "fake-open";
  // Each call of the script appends its first argument to opened and its GDK_BACKEND to backend.
  // ${GDK_BACKEND-(unset)} writes "(unset)" only when the variable is absent, not when it is
  // empty.
  const std::string body = "#!/bin/sh\necho \"$1\" >> '" + (dir / "opened").string() +
                           "'\necho \"${GDK_BACKEND-(unset)}\" >> '" + (dir / "backend").string() +
                           "'\n";
  // %u passes the single address. The entry claims the https and mailto schemes, and mimeapps.list
  // makes it the default for both.
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Fake\nExec=" + script.string() +
      " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n";
  const std::string defaults =
      "[Default Applications]\nx-scheme-handler/https=fake-open.desktop\n"
      "x-scheme-handler/mailto=fake-open.desktop\n";
  // Mode 0755 makes the script runnable. file_write_atomic answers "" on success, so any other
  // answer stops the install.
  if (!file_write_atomic(script, body, 0755).empty()) return false;
  if (!dir_create_all(data_home / "applications")) return false;
  if (!file_write_atomic(data_home / "applications/fake-open.desktop", entry).empty()) return false;
  return file_write_atomic(config_home / "mimeapps.list", defaults).empty();
}

// The lines of a file the stand-in handler writes, once it holds `count` of them.
std::optional<std::vector<std::string>> handler_lines(const fs::path& file, std::size_t count) {
  // Stays nullopt when pump_until gives up before enough lines have arrived.
  std::optional<std::vector<std::string>> lines;
  pump_until([&] {
    auto text = file_read(file);
    // Lines are counted by newline, so a last line still being written is not counted yet.
    if (!text || static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')) < count)
      return false;
    lines.emplace();
    std::size_t start = 0;
    // Text after the last newline is dropped: "a\nb\nc" gives {"a", "b"}.
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
      lines->push_back(text->substr(start, end - start));
    return true;
  });
  return lines;
}

// The stand-in handler in place, and a shell that opens addresses.
class DefaultHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("XDG_DATA_HOME") == nullptr || std::getenv("XDG_CONFIG_HOME") == nullptr)
      GTEST_SKIP() << "needs the private desktop session";
    ASSERT_TRUE(gtk_started());
    ASSERT_TRUE(stand_in_handler_install(dir_.path()));
    shell_ = gtk_shell_create({});
  }

  TempDir dir_;
  std::shared_ptr<GtkShell> shell_;
};

TEST_F(DefaultHandlerTest, AllowedAddressesGoToIt) {
  // The file address is refused, so only the two allowed addresses may reach the handler, in this
  // order.
  EXPECT_NE(shell_->open_url("file:///etc/passwd"), "");
  ASSERT_EQ(shell_->open_url("https://example.com/a?b=1&c=2"), "");
  ASSERT_EQ(shell_->open_url("mailto:support@example.com"), "");
  // Each open starts the script as its own process, so the lines are waited for rather than read
  // at once.
  auto lines = handler_lines(dir_ / "opened", 2);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"https://example.com/a?b=1&c=2",
                                              "mailto:support@example.com"}));
}

// The program keeps its web processes to X11 through its own environment; the browser or mail
// program it opens gets the user's GDK_BACKEND, or none where the user had none.
TEST_F(DefaultHandlerTest, ItGetsTheUsersDisplayBackendNotTheProgramsOwn) {
  // The test process itself runs with x11. A handler that sees the user's value therefore shows
  // the shell passed its own environment view, not the process's.
  ASSERT_STREQ(std::getenv("GDK_BACKEND"), "x11") << "the web processes may choose Wayland";
  // The first user has no GDK_BACKEND and the second has "wayland,x11", so the expected lines grow
  // to "(unset)", then "wayland,x11".
  const std::optional<std::string> users[] = {std::nullopt, "wayland,x11"};
  std::vector<std::string> expected;
  for (const auto& user : users) {
    // The view copies the whole current environment, then only GDK_BACKEND is removed or replaced.
    auto view = std::make_shared<MapEnv>();
    for (const auto& [name, value] : env()->all()) view->set(name, value);
    view->unset("GDK_BACKEND");
    if (user) view->set("GDK_BACKEND", *user);
    ScopedEnv scoped(view);
    // Each address differs by the count so far (example.com/0, then /1). The backend file must
    // then hold exactly the lines expected so far.
    ASSERT_EQ(shell_->open_url("https://example.com/" + std::to_string(expected.size())), "");
    expected.push_back(user.value_or("(unset)"));
    auto lines = handler_lines(dir_ / "backend", expected.size());
    ASSERT_TRUE(lines.has_value()) << user.value_or("(unset)");
    EXPECT_EQ(*lines, expected);
  }
}

}  // namespace
}  // namespace tally::test
