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
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gui/gui_fixture.h"
#include "reports/crash_hook.h"
#include "reports/error_context.h"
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

// Starts this program again to run one test case; answers its exit status through `status`
// (0 only for an exit with 0) and its process id at once (0 when it could not start). Its
// standard error goes to `errors` when given; `setup` runs in it before the program starts.
GPid spawn_copy(const std::string& test, const std::string& app_id,
                const std::vector<std::string>& extra_env, std::optional<int>& status,
                const std::filesystem::path& errors = {}, GSpawnChildSetupFunc setup = nullptr) {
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
  bool ok = g_spawn_async_with_fds(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, setup,
                                   nullptr, &pid, -1, -1, errors_fd, &error);
  if (errors_fd >= 0) ::close(errors_fd);
  g_strfreev(envp);
  EXPECT_TRUE(ok) << (error != nullptr ? error->message : "");
  if (!ok) return 0;
  g_child_watch_add(
      pid,
      [](GPid p, gint wait_status, gpointer data) {
        *static_cast<std::optional<int>*>(data) =
            g_spawn_check_wait_status(wait_status, nullptr) ? 0 : 1;
        g_spawn_close_pid(p);
      },
      &status);
  return pid;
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

constexpr const char* kChildRedrawVar = "TALLYMERE_TEST_CHILD_REDRAW";
constexpr const char* kChildTermVar = "TALLYMERE_TEST_CHILD_TERM";
constexpr int kQueuedChanges = 5;

// The text of the queued change `n`: large enough that a write cut short shows.
std::string queued_change(int n) { return std::string(256 * 1024, static_cast<char>('a' + n)); }

// What a copy of the kind below leaves in its folder once it has ended: each queued change
// whole, no temporary file of a write cut short, no crash report.
void expect_writes_whole_and_no_report(const std::filesystem::path& folder) {
  for (int n = 1; n <= kQueuedChanges; ++n) {
    const auto written = file_read(folder / ("change-" + std::to_string(n)));
    EXPECT_TRUE(written == queued_change(n))
        << "change " << n << ": "
        << (written ? std::to_string(written->size()) + " bytes" : std::string("not written"));
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << entry.path().filename() << " was left";
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "error-report-pending.json"))
      << "a crash report was kept: "
      << file_read(folder / "error-report-pending.json").value_or("");
}

// The body of a copy with changes queued on a slow disk: the five writes wait for the word
// "go" in its folder (written by the other test), then each takes a while, as on a disk that
// is slow to flush. The first request to end notes "ending" and ends the copy with 0 once
// the writes have landed; a later one notes "asked again". With the redraw variable, the
// copy's window redraws all the time and its theme changes every tenth of a second; a draw
// after the loss of the display is counted, and one is allowed: the paint under way when the
// loss is found. With the end variable, the copy asks itself to end (SIGTERM) once it is up.
// A crash would leave its report in the folder.
TEST(ShellRunCopy, EndsOnceItsQueuedWritesHaveLanded) {
  const char* app_id = std::getenv(kChildAppIdVar);
  const char* folder_var = std::getenv(kChildFolderVar);
  if (app_id == nullptr || folder_var == nullptr) {
    GTEST_SKIP() << "runs only as the second copy of another test";
  }
  const std::filesystem::path folder(folder_var);
  const bool redraw = std::getenv(kChildRedrawVar) != nullptr;
  const bool term = std::getenv(kChildTermVar) != nullptr;
  panic_hook_install();
  error_context_set_up("0.0.0", folder);
  GtkShellOptions options;
  options.app_id = app_id;
  auto shell = gtk_shell_create(std::move(options));
  struct Drawing {
    GtkShell* shell;
    std::filesystem::path folder;
    bool drawn = false;
    int after_loss = 0;
  } drawing{shell.get(), folder};
  std::promise<void> landed;
  std::shared_future<void> writes = landed.get_future().share();
  std::thread writer;
  int requests = 0;
  const int code = gtk_shell_run(*shell, [&] {
    WindowSpec spec;
    spec.label = "dock";
    spec.width = 200;
    spec.height = 120;
    EXPECT_EQ(shell->window_create(spec, nullptr), "");
    if (redraw) {
      GtkWidget* area = gtk_drawing_area_new();
      g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
                         auto* d = static_cast<Drawing*>(data);
                         if (d->shell->display_lost()) ++d->after_loss;
                         if (!std::exchange(d->drawn, true)) {
                           EXPECT_EQ(file_write_atomic(d->folder / "drawn", "1"), "");
                         }
                         // Many small fills in many colours: many requests per frame.
                         for (int i = 0; i < 64; ++i) {
                           cairo_set_source_rgb(cr, (i % 4) / 4.0, (i / 4 % 4) / 4.0,
                                                (i / 16) / 4.0);
                           cairo_rectangle(cr, i % 8 * 25, i / 8 * 15, 20, 10);
                           cairo_fill(cr);
                         }
                         return FALSE;
                       }),
                       &drawing);
      gtk_widget_add_tick_callback(
          area,
          [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
            gtk_widget_queue_draw(widget);
            return G_SOURCE_CONTINUE;
          },
          nullptr, nullptr);
      g_timeout_add(
          100,
          [](gpointer) -> gboolean {
            GtkSettings* settings = gtk_settings_get_default();
            gboolean dark = FALSE;
            g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
            g_object_set(settings, "gtk-application-prefer-dark-theme", !dark, nullptr);
            return G_SOURCE_CONTINUE;
          },
          nullptr);
      gtk_container_add(GTK_CONTAINER(shell->window_widget("dock")), area);
      gtk_widget_show(area);
    }
    shell->set_end_request_handler([&] {
      if (++requests > 1) {
        EXPECT_EQ(file_write_atomic(folder / "asked again", "1"), "");
        return;
      }
      EXPECT_EQ(file_write_atomic(folder / "ending", "1"), "");
      std::thread([&shell, writes] {
        writes.wait();
        shell->exit(0);
      }).detach();
    });
    writer = std::thread([folder, &landed] {
      EXPECT_EQ(file_write_atomic(folder / "queued", "1"), "");
      for (int i = 0; i < 6000 && !std::filesystem::exists(folder / "go"); ++i) {
        std::this_thread::sleep_for(10ms);
      }
      for (int n = 1; n <= kQueuedChanges; ++n) {
        EXPECT_EQ(file_write_atomic(folder / ("change-" + std::to_string(n)), queued_change(n)),
                  "");
        // The disk's slow flush: the program goes on meanwhile, and so would GTK.
        std::this_thread::sleep_for(200ms);
      }
      landed.set_value();
    });
    if (term) ::kill(::getpid(), SIGTERM);
    return true;
  });
  writer.join();
  EXPECT_EQ(code, 0);
  EXPECT_LE(drawing.after_loss, 1) << "the window went on drawing on a lost display";
  // As the program does: nothing of GTK is taken down once its display may be gone.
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

// A hang-up (the terminal that started the program closes; the session's end sends it right
// after SIGTERM) is a request to end too: the changes queued on a slow disk all land whole,
// and the program ends with 0 once they have, instead of ending at once with them cut. A
// program started with hang-ups ignored (nohup) keeps ignoring them: SIGTERM ends it then.
TEST(ShellRunTest, AHangUpEndsTheProgramOnceItsQueuedChangesHaveLanded) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "started with hang-ups ignored" : "hang-ups as they come");
    TempDir folder;
    std::optional<int> child;
    const GPid pid = spawn_copy(
        "ShellRunCopy.EndsOnceItsQueuedWritesHaveLanded", test_app_id("hangup"),
        {std::string(kChildFolderVar) + "=" + folder.path().string()}, child, {},
        ignored ? [](gpointer) { ::signal(SIGHUP, SIG_IGN); } : GSpawnChildSetupFunc{nullptr});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(
        pump_until([&] { return child || std::filesystem::exists(folder / "queued"); }, 60s));
    ASSERT_FALSE(child) << "the copy ended before it was asked to";
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    if (ignored) {
      ASSERT_EQ(::kill(pid, SIGTERM), 0);
    }
    ASSERT_TRUE(
        pump_until([&] { return child || std::filesystem::exists(folder / "ending"); }, 60s));
    EXPECT_FALSE(child) << "the copy ended at once";
    ASSERT_EQ(file_write_atomic(folder / "go", "1"), "");
    ASSERT_TRUE(pump_until([&] { return child.has_value(); }, 60s));
    EXPECT_EQ(child, 0);
    expect_writes_whole_and_no_report(folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder / "asked again"))
        << "the hang-up was taken as a request to end";
  }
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

// The display ends while a window redraws (its theme changes) and changes are queued on a slow
// disk: after the program was asked to end (the X server ends with a log-out), or with no
// request before (an X server that crashes). Nothing draws on the lost display, the changes all
// land whole, and the program ends with 0, leaving no crash report.
TEST(ShellRunTest, TheDisplaysEndWhileAWindowRedrawsCutsNoWriteAndCrashesNothing) {
  for (const bool term : {true, false}) {
    SCOPED_TRACE(term ? "asked to end first" : "the display's end alone");
    OwnXServer x;
    ASSERT_FALSE(x.display().empty()) << "no X server of the test's own";
    TempDir folder;
    std::optional<int> child;
    std::vector<std::string> env = {"DISPLAY=" + x.display(),
                                    std::string(kChildFolderVar) + "=" + folder.path().string(),
                                    std::string(kChildRedrawVar) + "=1"};
    if (term) env.push_back(std::string(kChildTermVar) + "=1");
    ASSERT_GT(spawn_copy("ShellRunCopy.EndsOnceItsQueuedWritesHaveLanded",
                         test_app_id(term ? "redrawterm" : "redraw"), env, child),
              0);
    const std::filesystem::path before = folder / (term ? "ending" : "queued");
    ASSERT_TRUE(pump_until(
        [&] {
          return child ||
                 (std::filesystem::exists(folder / "drawn") && std::filesystem::exists(before));
        },
        60s));
    ASSERT_FALSE(child) << "the copy ended before its display did";
    x.end();
    const std::filesystem::path asked = folder / (term ? "asked again" : "ending");
    ASSERT_TRUE(pump_until([&] { return child || std::filesystem::exists(asked); }, 60s));
    EXPECT_FALSE(child) << "the copy ended with its display";
    ASSERT_EQ(file_write_atomic(folder / "go", "1"), "");
    ASSERT_TRUE(child_ended(child));
    EXPECT_EQ(child, 0);
    expect_writes_whole_and_no_report(folder.path());
  }
}

}  // namespace
}  // namespace tally::test
