#include "platform/linux/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/linux/gtk/gtk_autostart.h"
#include "platform/linux/gtk/gtk_instance_lock.h"
#include "platform/linux/gtk/gtk_main_post.h"
#include "platform/linux/gtk/gtk_notify.h"
#include "platform/linux/gtk/gtk_open_url.h"
#include "platform/linux/gtk/gtk_windows.h"
#include "platform/linux/gtk/tray_host.h"
#include "platform/linux/gtk/x_display_end.h"
#include "platform/process.h"
#include "util/env.h"

namespace tally::platform {

struct GtkShell::Loop {
  GtkApplication* app = nullptr;  // main thread, while gtk_shell_run runs
  std::mutex lock_mutex;
  InstanceLock* lock = nullptr;  // while gtk_shell_run runs; guarded by lock_mutex
  std::atomic<int> exit_code{0};
  std::atomic<bool> exit_asked{false};
  std::atomic<bool> ending{false};
  std::function<void()> on_end_request;  // main thread
};

namespace {

// How long a start waits for a copy that is ending: longer than that copy's whole wait for its
// writes, and its exit after them.
constexpr std::chrono::seconds kEndingCopyWait{90};

// Whether the signal's disposition is to be ignored, as the program's parent left it.
bool signal_ignored(int number) {
  struct sigaction current {};
  return ::sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_IGN;
}

// Only "popover" and "strip" talk to the native side.
bool label_has_bridge(std::string_view label) { return label == "popover" || label == "strip"; }

}  // namespace

GtkShell::GtkShell(GtkShellOptions options)
    : options_(std::move(options)),
      main_thread_(std::this_thread::get_id()),
      pages_(std::make_unique<WebviewHost>(options_.assets, options_.content_security_policy)),
      windows_(std::make_unique<GtkWindows>()),
      notifier_(std::make_unique<GtkNotifier>()),
      loop_(std::make_shared<Loop>()) {
  pages_->set_window_op_handler([this](std::string_view label, WireWindowOp op) {
    if (x_display_lost()) return;
    if (op == WireWindowOp::hide) windows_->hide(label);
    if (op == WireWindowOp::start_dragging) windows_->start_dragging(label);
  });
}

GtkShell::~GtkShell() {
  tray_.reset();
  windows_.reset();  // the windows take their web views with them
  pages_.reset();
}

std::shared_ptr<GtkShell> gtk_shell_create(GtkShellOptions options) {
  gdk_set_allowed_backends("x11");
  // The pages' web processes start with this environment and choose their display backend
  // themselves: under Wayland they would take it, apart from the windows that show them. The
  // programs started for the user keep the user's own value (see env_own_set).
  env_own_set("GDK_BACKEND", "x11");
  return std::make_shared<GtkShell>(std::move(options));
}

bool GtkShell::main_thread_check(const char* what) const {
  if (on_main_thread()) return true;
  std::fprintf(stderr, "tallymere: %s called off the main thread; refused\n", what);
  return false;
}

bool GtkShell::display_check(const char* what) const {
  return main_thread_check(what) && !x_display_lost();
}

void GtkShell::post_to_main(std::function<void()> job) { gtk_main_post(std::move(job)); }

bool GtkShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// ---- windows ----

std::string GtkShell::do_window_create(const WindowSpec& spec,
                                       std::function<void(const WindowEvent&)> on_event) {
  if (!main_thread_check("window_create")) return "windows are made on the main thread only";
  if (x_display_lost()) return "the display is gone";
  if (windows_->exists(spec.label))
    return "a window labelled \"" + spec.label + "\" already exists";
  GtkWidget* content = nullptr;
  if (!spec.page.empty()) {
    std::string error;
    content = pages_->view_create(spec.label, spec.page, spec.transparent,
                                  label_has_bridge(spec.label), error);
    if (content == nullptr) return error;
  }
  return windows_->create(spec, content, std::move(on_event));
}

// Windows and tray icons are GDK's: refused off the main thread, and once the display is gone.
#define TALLY_ON_MAIN(what, fail) \
  if (!display_check(what)) return fail

bool GtkShell::window_exists(std::string_view label) {
  TALLY_ON_MAIN("window_exists", false);
  return windows_->exists(label);
}
bool GtkShell::window_destroy(std::string_view label) {
  TALLY_ON_MAIN("window_destroy", false);
  return windows_->destroy(label);
}
bool GtkShell::do_window_show(std::string_view label) {
  TALLY_ON_MAIN("window_show", false);
  return windows_->show(label);
}
bool GtkShell::window_hide(std::string_view label) {
  TALLY_ON_MAIN("window_hide", false);
  return windows_->hide(label);
}
bool GtkShell::do_window_focus(std::string_view label) {
  TALLY_ON_MAIN("window_focus", false);
  return windows_->focus(label);
}
bool GtkShell::window_minimize(std::string_view label) {
  TALLY_ON_MAIN("window_minimize", false);
  return windows_->minimize(label);
}
std::optional<bool> GtkShell::window_visible(std::string_view label) {
  TALLY_ON_MAIN("window_visible", std::nullopt);
  return windows_->visible(label);
}
std::optional<bool> GtkShell::window_minimized(std::string_view label) {
  TALLY_ON_MAIN("window_minimized", std::nullopt);
  return windows_->minimized(label);
}
std::optional<bool> GtkShell::window_focused(std::string_view label) {
  TALLY_ON_MAIN("window_focused", std::nullopt);
  return windows_->focused(label);
}
bool GtkShell::window_set_position(std::string_view label, int32_t x, int32_t y) {
  TALLY_ON_MAIN("window_set_position", false);
  return windows_->set_position(label, x, y);
}
std::optional<Point> GtkShell::window_outer_position(std::string_view label) {
  TALLY_ON_MAIN("window_outer_position", std::nullopt);
  return windows_->outer_position(label);
}
std::optional<Point> GtkShell::window_inner_position(std::string_view label) {
  TALLY_ON_MAIN("window_inner_position", std::nullopt);
  return windows_->inner_position(label);
}
std::optional<Size> GtkShell::window_outer_size(std::string_view label) {
  TALLY_ON_MAIN("window_outer_size", std::nullopt);
  return windows_->outer_size(label);
}
std::optional<Size> GtkShell::window_inner_size(std::string_view label) {
  TALLY_ON_MAIN("window_inner_size", std::nullopt);
  return windows_->inner_size(label);
}
bool GtkShell::window_set_inner_size(std::string_view label, double width, double height) {
  TALLY_ON_MAIN("window_set_inner_size", false);
  return windows_->set_inner_size(label, width, height);
}
bool GtkShell::window_set_always_on_top(std::string_view label, bool on) {
  TALLY_ON_MAIN("window_set_always_on_top", false);
  return windows_->set_always_on_top(label, on);
}
std::optional<double> GtkShell::window_scale(std::string_view label) {
  TALLY_ON_MAIN("window_scale", std::nullopt);
  return windows_->scale(label);
}
std::optional<Monitor> GtkShell::window_monitor(std::string_view label) {
  TALLY_ON_MAIN("window_monitor", std::nullopt);
  return windows_->monitor(label);
}
std::optional<std::vector<Monitor>> GtkShell::monitors() {
  TALLY_ON_MAIN("monitors", std::nullopt);
  return GtkWindows::monitors();
}
bool GtkShell::window_start_dragging(std::string_view label) {
  TALLY_ON_MAIN("window_start_dragging", false);
  return windows_->start_dragging(label);
}
bool GtkShell::primary_button_down() {
  TALLY_ON_MAIN("primary_button_down", false);
  return GtkWindows::primary_button_down();
}

GtkWidget* GtkShell::window_widget(std::string_view label) const { return windows_->widget(label); }
WebKitWebView* GtkShell::web_view(std::string_view label) const { return pages_->view(label); }
std::size_t GtkShell::refused_navigations() const { return pages_->refused_navigations(); }

// ---- pages ----

void GtkShell::set_command_handler(std::function<bool(CommandCall)> handler) {
  pages_->set_command_handler(std::move(handler));
}

bool GtkShell::page_emit(std::string_view label, std::string_view event,
                         const std::string& payload_json) {
  if (on_main_thread()) return pages_->emit(label, event, payload_json);
  return pages_->emit_later(label, event, payload_json);
}

// ---- tray ----

TrayHost* GtkShell::tray() {
  if (!tray_ && !tray_tried_) {
    tray_tried_ = true;
    tray_ = TrayHost::create(options_.app_id);
  }
  return tray_.get();
}

std::string GtkShell::do_tray_create(std::string_view id, const TrayImage& image,
                                     std::string_view tooltip,
                                     std::function<void(const TrayClick&)> on_click) {
  if (!main_thread_check("tray_create")) return "tray icons are made on the main thread only";
  if (x_display_lost()) return "the display is gone";
  TrayHost* host = tray();
  if (host == nullptr) return "no tray is available";
  return host->add(id, image, tooltip, std::move(on_click));
}
bool GtkShell::tray_exists(std::string_view id) {
  TALLY_ON_MAIN("tray_exists", false);
  TrayHost* host = tray();
  return host != nullptr && host->exists(id);
}
bool GtkShell::tray_remove(std::string_view id) {
  TALLY_ON_MAIN("tray_remove", false);
  TrayHost* host = tray();
  return host != nullptr && host->remove(id);
}
bool GtkShell::tray_set_image(std::string_view id, const TrayImage& image) {
  TALLY_ON_MAIN("tray_set_image", false);
  TrayHost* host = tray();
  return host != nullptr && host->set_image(id, image);
}
bool GtkShell::tray_set_tooltip(std::string_view id, std::string_view tooltip) {
  TALLY_ON_MAIN("tray_set_tooltip", false);
  TrayHost* host = tray();
  return host != nullptr && host->set_tooltip(id, tooltip);
}
bool GtkShell::do_tray_set_visible(std::string_view id, bool visible) {
  TALLY_ON_MAIN("tray_set_visible", false);
  TrayHost* host = tray();
  return host != nullptr && host->set_visible(id, visible);
}
std::optional<Rect> GtkShell::tray_rect(std::string_view id) {
  TALLY_ON_MAIN("tray_rect", std::nullopt);
  TrayHost* host = tray();
  if (host == nullptr) return std::nullopt;
  return host->rect(id);
}

#undef TALLY_ON_MAIN

// ---- desktop ----

std::string GtkShell::notify(std::string_view title, std::string_view body) {
  if (!main_thread_check("notify")) return "notifications are shown from the main thread only";
  return notifier_->show(title, body);
}

void GtkShell::set_notification_click_handler(std::function<void()> handler) {
  notifier_->set_click_handler(std::move(handler));
}

std::string GtkShell::autostart_set(bool on) { return autostart_write(on); }

std::optional<bool> GtkShell::autostart_get() { return autostart_exists(); }

std::string GtkShell::open_url(std::string_view url) {
  if (!main_thread_check("open_url")) return "links are opened from the main thread only";
  return url_open(url);
}

// ---- the loop ----

void GtkShell::exit(int code) {
  loop_->exit_code = code;
  loop_->exit_asked = true;
  gtk_main_post([loop = loop_] {
    if (loop->app != nullptr) g_application_quit(G_APPLICATION(loop->app));
  });
}

void GtkShell::set_end_request_handler(std::function<void()> handler) {
  if (!main_thread_check("set_end_request_handler")) return;
  loop_->on_end_request = std::move(handler);
}

void GtkShell::end_begin() {
  if (loop_->ending.exchange(true)) return;
  // First the word in the lock file, then the name: a start that still finds the name owned
  // finds the word too.
  {
    std::lock_guard guard(loop_->lock_mutex);
    if (loop_->lock != nullptr) loop_->lock->mark_ending();
  }
  gtk_main_post([loop = loop_, app_id = options_.app_id] {
    // Once GTK's loop has ended (the display's end), the application has let its name go.
    if (loop->app == nullptr || !g_application_get_is_registered(G_APPLICATION(loop->app))) {
      return;
    }
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(loop->app));
    if (bus == nullptr) return;
    // Not waited for: the main loop goes on while the bus answers.
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  });
}

bool GtkShell::display_lost() const { return x_display_lost(); }

std::string GtkShell::restart(const std::string& program) {
  // Both claims live on the main thread. A copy started from now on runs as the first one
  // instead of handing over to this one, which is about to be replaced.
  auto done = std::make_shared<std::promise<void>>();
  auto released = done->get_future();
  auto release = [loop = loop_, app_id = options_.app_id, done] {
    if (loop->app != nullptr && g_application_get_is_registered(G_APPLICATION(loop->app))) {
      if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(loop->app))) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
      }
    }
    {
      std::lock_guard guard(loop->lock_mutex);
      if (loop->lock != nullptr) loop->lock->release();
    }
    done->set_value();
  };
  if (on_main_thread()) {
    release();
  } else {
    gtk_main_post(release);
    // A main loop that does not answer does not hold the restart up: the claims end with
    // this process image anyway.
    released.wait_for(std::chrono::seconds(5));
  }
  return process_replace(program);
}

namespace {

struct RunState {
  GtkShell* shell = nullptr;
  std::function<bool()> setup;
  std::function<void()> on_second_instance;
  bool started = false;
  bool setup_failed = false;
  std::vector<TrayImage> icons;
};

// Every window of the program, and its taskbar entry, shows these pictures.
void window_icons_set(const std::vector<TrayImage>& icons) {
  GList* list = nullptr;
  for (const auto& icon : icons) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
      continue;
    }
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    list = g_list_append(list, pixbuf);
  }
  if (list == nullptr) return;
  gtk_window_set_default_icon_list(list);
  g_list_free_full(list, g_object_unref);
}

void on_activate(GApplication* app, gpointer data) {
  auto* run = static_cast<RunState*>(data);
  if (run->started) {
    // Another start of the program: it asked this copy to come forward.
    if (run->on_second_instance) run->on_second_instance();
    return;
  }
  run->started = true;
  g_application_hold(app);  // the program lives in the tray, with or without windows
  window_icons_set(run->icons);
  bool ok = false;
  try {
    ok = run->setup ? run->setup() : true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tallymere: start-up failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tallymere: start-up failed\n");
  }
  if (!ok) {
    run->setup_failed = true;
    g_application_quit(app);
  }
}

}  // namespace

namespace {

// Takes the lock file; while a copy that is ending holds it, waits for that copy to end.
InstanceLock::Result lock_take(InstanceLock& lock, std::string_view app_id, std::string& error) {
  const InstanceLock::Result result = lock.acquire(app_id, error);
  if (result != InstanceLock::Result::held_elsewhere || !InstanceLock::holder_ending(app_id)) {
    return result;
  }
  std::fprintf(stderr, "tallymere: another copy is ending; this one starts once it has ended\n");
  return lock.acquire_after_ending(app_id, error, kEndingCopyWait);
}

}  // namespace

int gtk_shell_run(GtkShell& shell, std::function<bool()> setup) {
  shell.main_thread_ = std::this_thread::get_id();
  const std::string& app_id = shell.options_.app_id;
  InstanceLock lock;
  std::string lock_error;
  // The lock's outcome once this start has waited for an ending copy: it is not waited for
  // twice.
  std::optional<InstanceLock::Result> taken;
  GtkApplication* app = nullptr;
  for (bool waited = false;; waited = true) {
    app = gtk_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GApplication* gapp = G_APPLICATION(app);
    GError* error = nullptr;
    if (!g_application_register(gapp, nullptr, &error)) {
      std::fprintf(stderr, "tallymere: could not start: %s\n",
                   error != nullptr ? error->message : "unknown error");
      if (error != nullptr) g_error_free(error);
      g_object_unref(app);
      return 1;
    }
    if (!g_application_get_is_remote(gapp)) break;
    // The copy that owns the name may be ending: it lets the name go as it begins to, but a
    // start can come before. Handing over to it would leave no copy running once it ends, so
    // this start waits for it and tries again.
    if (!waited && InstanceLock::holder_ending(app_id)) {
      g_object_unref(app);
      taken = lock_take(lock, app_id, lock_error);
      continue;
    }
    lock.release();
    // A copy is running: running the application here only asks it to come forward.
    int status = g_application_run(gapp, 0, nullptr);
    g_object_unref(app);
    return status;
  }
  GApplication* gapp = G_APPLICATION(app);
  // Without a session bus every copy registers as the first one; the lock file tells.
  switch (taken ? *taken : lock_take(lock, app_id, lock_error)) {
    case InstanceLock::Result::held_elsewhere:
      std::fprintf(stderr, "tallymere: another copy is already running\n");
      g_object_unref(app);
      return 0;
    case InstanceLock::Result::failed:
      std::fprintf(stderr, "tallymere: %s; going on without the single-copy lock\n",
                   lock_error.c_str());
      break;
    case InstanceLock::Result::acquired:
      break;
  }
  // Writes of the autostart entry that a killed copy left unfinished, swept as the data
  // folder's are.
  autostart_temp_files_remove();

  RunState run;
  run.shell = &shell;
  run.setup = std::move(setup);
  run.on_second_instance = shell.options_.on_second_instance;
  run.icons = shell.options_.window_icons;
  gulong handler = g_signal_connect(app, "activate", G_CALLBACK(on_activate), &run);
  shell.loop_->app = app;
  {
    std::lock_guard guard(shell.loop_->lock_mutex);
    shell.loop_->lock = &lock;
  }
  // The session's request to end (SIGTERM as at log-out, SIGINT from the terminal, SIGHUP as
  // that terminal closes or as the session's processes are ended, the end of the display)
  // goes to the program's handler, which ends it its own way: what it has queued is finished
  // first.
  const GSourceFunc end_request_run = [](gpointer data) -> gboolean {
    auto* loop = static_cast<GtkShell::Loop*>(data);
    if (std::function<void()> end = loop->on_end_request) {
      end();
    } else if (loop->app != nullptr) {
      g_application_quit(G_APPLICATION(loop->app));
    }
    return G_SOURCE_CONTINUE;
  };
  GtkShell::Loop* loop = shell.loop_.get();
  std::vector<guint> end_requests = {g_unix_signal_add(SIGTERM, end_request_run, loop),
                                     g_unix_signal_add(SIGINT, end_request_run, loop)};
  // A program started with hang-ups ignored (nohup) keeps ignoring them.
  if (!signal_ignored(SIGHUP)) {
    end_requests.push_back(g_unix_signal_add(SIGHUP, end_request_run, loop));
  }
  // The display's end (the X server ends with a log-out, or crashes) ends GTK's loop at once:
  // no source of GDK's may run on a lost connection. The program is then told from here, and
  // the main thread serves what its end posts to it until it exits; the signals' handlers stay
  // until then, so that a SIGTERM meanwhile ends nothing.
  x_display_end_watch([app] { g_application_quit(G_APPLICATION(app)); });
  int status = g_application_run(gapp, 0, nullptr);
  if (x_display_lost() && !loop->exit_asked.load() && loop->on_end_request) {
    loop->on_end_request();
    main_jobs_serve([loop] { return loop->exit_asked.load(); });
  }
  x_display_end_watch({});  // the loop is gone: a later loss only ends the windows
  for (guint source : end_requests) g_source_remove(source);
  shell.loop_->app = nullptr;
  {
    std::lock_guard guard(shell.loop_->lock_mutex);
    shell.loop_->lock = nullptr;
  }
  g_signal_handler_disconnect(app, handler);
  g_object_unref(app);
  if (run.setup_failed) return 1;
  if (status != 0) return status;
  return shell.loop_->exit_code.load();
}

}  // namespace tally::platform
