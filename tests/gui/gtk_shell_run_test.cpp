// The main loop: set-up on the main thread, exit codes, and one running copy per user (a
// second start hands over to the first through the session bus, or is kept out by the lock
// file when it has no bus). The second copies are this test program started again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gui/gui_fixture.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally::test {
namespace {

constexpr const char* kChildAppIdVar = "TALLYMERE_TEST_CHILD_APP_ID";
constexpr const char* kChildFolderVar = "TALLYMERE_TEST_CHILD_FOLDER";

std::string test_app_id(const char* name) {
  return std::string("com.kestrelwick.ombrisca.test.") + name + std::to_string(::getpid());
}

// Starts this program again to run one test case; answers its exit status through `status`.
// Its standard error goes to `errors` when given.
void spawn_copy(const std::string& test, const std::string& app_id,
                const std::vector<std::string>& extra_env, std::optional<int>& status,
                const std::filesystem::path& errors = {}) {
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, kChildAppIdVar, app_id.c_str(), TRUE);
  for (const auto& kv : extra_env) {
    auto eq = kv.find('=');
    envp = g_environ_setenv(envp, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), TRUE);
  }
  GPid pid = 0;
  GError* error = nullptr;
  const int errors_fd =
      errors.empty() ? -1 : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = g_spawn_async_with_fds(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                   nullptr, &pid, -1, -1, errors_fd, &error);
  if (errors_fd >= 0) ::close(errors_fd);
  g_strfreev(envp);
  ASSERT_TRUE(ok) << (error != nullptr ? error->message : "");
  g_child_watch_add(
      pid,
      [](GPid p, gint wait_status, gpointer data) {
        *static_cast<std::optional<int>*>(data) =
            g_spawn_check_wait_status(wait_status, nullptr) ? 0 : 1;
        g_spawn_close_pid(p);
      },
      &status);
}

// Ends the shell's loop with `code` once `done` holds, or with 99 after 30 s.
void exit_when(GtkShell& shell, std::function<bool()> done, int code = 0) {
  struct Watch {
    GtkShell* shell;
    std::function<bool()> done;
    int code;
    std::chrono::steady_clock::time_point deadline;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 10,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        if (w->done()) {
          w->shell->exit(w->code);
        } else if (std::chrono::steady_clock::now() > w->deadline) {
          w->shell->exit(99);
        } else {
          return G_SOURCE_CONTINUE;
        }
        return G_SOURCE_REMOVE;
      },
      new Watch{&shell, std::move(done), code, std::chrono::steady_clock::now() + 30s},
      [](gpointer data) { delete static_cast<Watch*>(data); });
}

// The body of a second copy: it must end at once with 0, without running its set-up.
TEST(ShellRunCopy, SecondCopyEndsAtOnce) {
  const char* app_id = std::getenv(kChildAppIdVar);
  if (app_id == nullptr) GTEST_SKIP() << "runs only as the second copy of another test";
  GtkShellOptions options;
  options.app_id = app_id;
  options.on_second_instance = [] { ADD_FAILURE() << "the second copy was asked to come forward"; };
  auto shell = gtk_shell_create(std::move(options));
  bool set_up = false;
  EXPECT_EQ(gtk_shell_run(*shell, [&] { return set_up = true; }), 0);
  EXPECT_FALSE(set_up);
}

// The body of a copy started while the first one ends: it must not hand over to that copy,
// but wait for its end and then run its set-up as the one copy, which notes that it ran.
TEST(ShellRunCopy, StartedWhileTheFirstEndsItRunsOnceThatHasEnded) {
  const char* app_id = std::getenv(kChildAppIdVar);
  const char* folder = std::getenv(kChildFolderVar);
  if (app_id == nullptr || folder == nullptr) {
    GTEST_SKIP() << "runs only as the second copy of another test";
  }
  GtkShellOptions options;
  options.app_id = app_id;
  options.on_second_instance = [] { ADD_FAILURE() << "the copy was asked to come forward"; };
  auto shell = gtk_shell_create(std::move(options));
  EXPECT_EQ(gtk_shell_run(*shell,
                          [&] {
                            EXPECT_EQ(file_write_atomic(std::filesystem::path(folder) / "ran", "1"),
                                      "");
                            shell->exit(0);
                            return true;
                          }),
            0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "ran"));
}

// The body of a copy whose display ends while it finishes its writes (asked to end, as at a
// log-out): the display's end is one more request to end, and the writes still land before the
// copy exits with 0. Notes in its folder how far it went; the other test ends the display.
TEST(ShellRunCopy, TheDisplaysEndLeavesTheEndToTheProgram) {
  const char* app_id = std::getenv(kChildAppIdVar);
  const char* folder_var = std::getenv(kChildFolderVar);
  if (app_id == nullptr || folder_var == nullptr) {
    GTEST_SKIP() << "runs only as the second copy of another test";
  }
  const std::filesystem::path folder(folder_var);
  GtkShellOptions options;
  options.app_id = app_id;
  auto shell = gtk_shell_create(std::move(options));
  int requests = 0;
  const int code = gtk_shell_run(*shell, [&] {
    WindowSpec spec;
    spec.label = "dock";
    spec.width = 40;
    spec.height = 40;
    EXPECT_EQ(shell->window_create(spec, nullptr), "");
    shell->set_end_request_handler([&] {
      if (++requests > 1) {
        EXPECT_EQ(file_write_atomic(folder / "asked again", "1"), "");
        return;
      }
      // The writes, on a thread of their own as the program's are: they wait for the word.
      std::thread([&shell, folder] {
        EXPECT_EQ(file_write_atomic(folder / "ending", "1"), "");
        for (int i = 0; i < 6000 && !std::filesystem::exists(folder / "go"); ++i) {
          std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(file_write_atomic(folder / "written", "1"), "");
        shell->exit(0);
      }).detach();
    });
    ::kill(::getpid(), SIGTERM);
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(shell->display_lost());
  // As the program does: nothing of GTK is taken down without its display.
  std::fflush(nullptr);
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(ShellRunTest, SetupRunsOnTheMainThreadAndExitEndsTheLoop) {
  GtkShellOptions options;
  options.app_id = test_app_id("exit");
  auto shell = gtk_shell_create(std::move(options));
  int setups = 0;
  bool ran_job = false;
  int code = gtk_shell_run(*shell, [&] {
    ++setups;
    EXPECT_TRUE(shell->on_main_thread());
    WindowSpec spec;
    spec.label = "dock";
    spec.width = 1;
    spec.height = 1;
    spec.visible = false;
    EXPECT_EQ(shell->window_create(spec, nullptr), "");
    // A worker hands a job to the main thread, which ends the program.
    std::thread([&] {
      EXPECT_FALSE(shell->on_main_thread());
      shell->post_to_main([&] {
        ran_job = shell->on_main_thread();
        shell->exit(7);
      });
    }).detach();
    return true;
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(setups, 1);
  EXPECT_TRUE(ran_job);
}

TEST(ShellRunTest, EveryWindowTakesTheProgramsIconsBeforeSetUp) {
  GtkShellOptions options;
  options.app_id = test_app_id("icons");
  for (int size : {16, 48, 256}) {
    TrayImage image{size, size, std::vector<uint8_t>(static_cast<std::size_t>(size * size * 4))};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = 200;  // red, clear
    options.window_icons.push_back(std::move(image));
  }
  options.window_icons.push_back(TrayImage{8, 8, {}});  // malformed: left out
  auto shell = gtk_shell_create(std::move(options));
  std::vector<int> widths;
  int code = gtk_shell_run(*shell, [&] {
    GList* list = gtk_window_get_default_icon_list();
    for (GList* it = list; it != nullptr; it = it->next) {
      widths.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(it->data)));
      EXPECT_EQ(gdk_pixbuf_get_pixels(GDK_PIXBUF(it->data))[0], 200);
    }
    g_list_free(list);
    shell->exit(0);
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(widths, (std::vector<int>{16, 48, 256}));
}

TEST(ShellRunTest, FailedSetupEndsWithAnError) {
  GtkShellOptions options;
  options.app_id = test_app_id("fail");
  auto shell = gtk_shell_create(std::move(options));
  EXPECT_EQ(gtk_shell_run(*shell, [] { return false; }), 1);
}

TEST(ShellRunTest, SecondStartBringsTheFirstCopyForward) {
  const std::string app_id = test_app_id("second");
  int forward = 0;
  std::optional<int> child;
  GtkShellOptions options;
  options.app_id = app_id;
  options.on_second_instance = [&] { ++forward; };
  auto shell = gtk_shell_create(std::move(options));
  int code = gtk_shell_run(*shell, [&] {
    spawn_copy("ShellRunCopy.SecondCopyEndsAtOnce", app_id, {}, child);
    exit_when(*shell, [&] { return child && forward > 0; });
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(forward, 1);
  EXPECT_EQ(child, 0);
}

TEST(ShellRunTest, WithoutASessionBusTheLockKeepsASecondCopyOut) {
  const std::string app_id = test_app_id("lock");
  std::optional<int> child;
  GtkShellOptions options;
  options.app_id = app_id;
  auto shell = gtk_shell_create(std::move(options));
  int code = gtk_shell_run(*shell, [&] {
    // The copy cannot reach the bus, so it registers as a first copy and meets the lock.
    spawn_copy("ShellRunCopy.SecondCopyEndsAtOnce", app_id,
               {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}, child);
    exit_when(*shell, [&] { return child.has_value(); });
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(child, 0);
}

// The session's request to end (SIGTERM, as at log-out) and Ctrl-C in the terminal that
// started the program (SIGINT) reach the program's handler on the main thread, which ends the
// loop its own way. Before that, the start swept what a killed copy's write of the autostart
// entry left behind, and nothing else of the folder.
TEST(ShellRunTest, AnEndRequestGoesToTheProgramsHandlerAndAStartSweepsTheEntrysTemporaryFiles) {
  TempDir config;
  ScopedEnv scoped(std::make_shared<MapEnv>(
      std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config.path()}}));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = "." + std::to_string(child) + ".tmp";
  const std::filesystem::path folder = config / "autostart";
  const std::filesystem::path left = folder / ("com.kestrelwick.ombrisca.desktop" + dead);
  const std::filesystem::path others = folder / ("other.desktop" + dead);
  std::filesystem::create_directories(folder);
  for (const auto& path : {left, others}) ASSERT_EQ(file_write_atomic(path, "x"), "");

  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    GtkShellOptions options;
    options.app_id = test_app_id(signal == SIGTERM ? "term" : "int");
    auto shell = gtk_shell_create(std::move(options));
    bool swept = false;
    int requests = 0;
    bool on_main = false;
    int code = gtk_shell_run(*shell, [&] {
      swept = !std::filesystem::exists(left);
      shell->set_end_request_handler([&] {
        ++requests;
        on_main = shell->on_main_thread();
        shell->exit(5);
      });
      exit_when(
          *shell, [] { return false; }, 99);  // no request came
      ::kill(::getpid(), signal);
      return true;
    });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(on_main);
    EXPECT_TRUE(swept);
  }
  EXPECT_TRUE(std::filesystem::exists(others));
}

// The owner of a name on the session bus, or "" when it has none.
std::string bus_name_owner(const std::string& name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return {};
  std::string owner;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000,
      nullptr, nullptr);
  if (reply != nullptr) {
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    owner = text;
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owner;
}

// Runs the main context until the child's status is in, or 60 s have passed.
bool child_ended(const std::optional<int>& status) {
  return pump_until([&] { return status.has_value(); }, 60s);
}

// A start while the running copy ends (it writes what was queued before it exits) waits for
// that copy's end and then runs as the one copy, instead of handing over to it and ending with
// it, which would leave no copy running.
TEST(ShellRunTest, AStartWhileTheCopyEndsWaitsForItsEndAndThenRuns) {
  const std::string app_id = test_app_id("ending");
  TempDir folder;
  std::optional<int> child;
  bool spawned = false;
  bool ran_while_first_ran = true;
  GtkShellOptions options;
  options.app_id = app_id;
  options.on_second_instance = [] { ADD_FAILURE() << "the ending copy was asked to come forward"; };
  auto shell = gtk_shell_create(std::move(options));
  std::string own;
  int code = gtk_shell_run(*shell, [&] {
    own = bus_name_owner(app_id);
    shell->end_begin();
    // Once the name is let go, the new start; once that start says it waits for this copy,
    // or has ended, this copy ends.
    exit_when(*shell, [&] {
      const std::string owner = bus_name_owner(app_id);
      if (!spawned) {
        if (owner == own) return false;
        spawned = true;
        spawn_copy("ShellRunCopy.StartedWhileTheFirstEndsItRunsOnceThatHasEnded", app_id,
                   {std::string(kChildFolderVar) + "=" + folder.path().string()}, child,
                   folder / "errors");
        return false;
      }
      // The new start says that it waits.
      const auto said = file_read(folder / "errors");
      const bool waits = said && said->find("another copy is ending") != std::string::npos;
      if (!waits && !child) return false;
      ran_while_first_ran = std::filesystem::exists(folder / "ran");
      return true;
    });
    return true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(own.empty());
  EXPECT_FALSE(ran_while_first_ran) << "the new start did not wait for the ending copy";
  ASSERT_TRUE(child_ended(child)) << "the new start did not end";
  EXPECT_EQ(child, 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "ran")) << "the new start did not run";
}

// A free display of a private X server for one test: Xvfb picks the number itself.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return;
    }
    // The number, as a line, once the server takes connections.
    std::string number;
    for (char c; ::read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() { end(); }
  const std::string& display() const { return display_; }
  // Ends the server, as the end of a log-out does.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The display ends while the program finishes its writes after a request to end (a log-out
// ends the X server too): the writes still land and the program exits with 0, instead of
// ending at once with 1 on the lost connection.
TEST(ShellRunTest, TheDisplaysEndDuringTheEndCutsNoWrite) {
  OwnXServer x;
  ASSERT_FALSE(x.display().empty()) << "no X server of the test's own";
  TempDir folder;
  std::optional<int> child;
  spawn_copy(
      "ShellRunCopy.TheDisplaysEndLeavesTheEndToTheProgram", test_app_id("display"),
      {"DISPLAY=" + x.display(), std::string(kChildFolderVar) + "=" + folder.path().string()},
      child);
  ASSERT_TRUE(pump_until([&] { return child || std::filesystem::exists(folder / "ending"); }, 60s));
  ASSERT_FALSE(child) << "the copy ended before its display did";
  x.end();
  ASSERT_TRUE(
      pump_until([&] { return child || std::filesystem::exists(folder / "asked again"); }, 60s));
  EXPECT_FALSE(child) << "the copy ended with its display";
  EXPECT_FALSE(std::filesystem::exists(folder / "written"));
  ASSERT_EQ(file_write_atomic(folder / "go", "1"), "");
  ASSERT_TRUE(child_ended(child));
  EXPECT_EQ(child, 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "written"));
}

}  // namespace
}  // namespace tally::test
