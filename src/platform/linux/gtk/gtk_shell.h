// The shell on the Linux desktop: a GtkApplication main loop that keeps the program to one
// running copy, GTK windows with WebKit pages served from the embedded files, the bridge
// between the pages and the command handler, libnotify notifications, an XDG autostart
// entry, link opening through GIO, and the tray icons of TrayHost.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/gtk/webview_host.h"
#include "platform/shell.h"

typedef struct _GtkWidget GtkWidget;

namespace tally::platform {

class GtkWindows;
class GtkNotifier;
class TrayHost;

struct GtkShellOptions {
  AssetSource assets;                               // the embedded page files by exact key
  std::string content_security_policy;              // sent unchanged with every page file
  std::function<void()> on_second_instance;         // main thread; another start of the program
  std::string app_id = "com.kestrelwick.ombrisca";  // tests run under their own
  std::vector<TrayImage> window_icons;              // every window's icon, one per size
};

class GtkShell final : public Shell {
 public:
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void post_to_main(std::function<void()> job) override;
  bool on_main_thread() const override;

  bool window_exists(std::string_view label) override;
  bool window_destroy(std::string_view label) override;
  bool window_hide(std::string_view label) override;
  bool window_minimize(std::string_view label) override;
  std::optional<bool> window_visible(std::string_view label) override;
  std::optional<bool> window_minimized(std::string_view label) override;
  std::optional<bool> window_focused(std::string_view label) override;
  bool window_set_position(std::string_view label, int32_t x, int32_t y) override;
  std::optional<Point> window_outer_position(std::string_view label) override;
  std::optional<Point> window_inner_position(std::string_view label) override;
  std::optional<Size> window_outer_size(std::string_view label) override;
  std::optional<Size> window_inner_size(std::string_view label) override;
  bool window_set_inner_size(std::string_view label, double width, double height) override;
  bool window_set_always_on_top(std::string_view label, bool on) override;
  std::optional<double> window_scale(std::string_view label) override;
  std::optional<Monitor> window_monitor(std::string_view label) override;
  std::optional<std::vector<Monitor>> monitors() override;
  bool window_start_dragging(std::string_view label) override;

  void set_command_handler(std::function<bool(CommandCall)> handler) override;
  // Any thread: from another thread the event is queued for the main thread.
  bool page_emit(std::string_view label, std::string_view event,
                 const std::string& payload_json) override;

  bool tray_exists(std::string_view id) override;
  bool tray_remove(std::string_view id) override;
  bool tray_set_image(std::string_view id, const TrayImage& image) override;
  bool tray_set_tooltip(std::string_view id, std::string_view tooltip) override;
  std::optional<Rect> tray_rect(std::string_view id) override;

  bool primary_button_down() override;

  std::string notify(std::string_view title, std::string_view body) override;
  void set_notification_click_handler(std::function<void()> handler) override;

  // Any thread.
  std::string autostart_set(bool on) override;
  std::optional<bool> autostart_get() override;

  std::string open_url(std::string_view url) override;

  // Any thread: ends the main loop; gtk_shell_run answers the code.
  void exit(int code) override;
  // Main thread; SIGTERM, SIGINT or SIGHUP while gtk_shell_run runs, and the end of the X
  // display.
  void set_end_request_handler(std::function<void()> handler) override;
  // Any thread: writes into the lock file that this copy is ending and lets the session-bus
  // name go, so that a new start waits for this copy's end and then runs as the one copy.
  void end_begin() override;
  // Whether the connection to the X display was lost while gtk_shell_run ran: the windows are
  // gone with it, and nothing of GTK may run or be taken down any more. From then on the calls
  // on windows and tray icons are refused (false, nothing, or "the display is gone").
  bool display_lost() const override;
  // Any thread: releases the session-bus name and the lock file, then runs the program.
  std::string restart(const std::string& program) override;

  // Navigations away from the pages and new windows refused so far.
  std::size_t refused_navigations() const;
  // The GTK window of a label (for tests and screenshots); null when there is none.
  GtkWidget* window_widget(std::string_view label) const;
  WebKitWebView* web_view(std::string_view label) const;

 protected:
  std::string do_window_create(const WindowSpec& spec,
                               std::function<void(const WindowEvent&)> on_event) override;
  bool do_window_show(std::string_view label) override;
  bool do_window_focus(std::string_view label) override;
  std::string do_tray_create(std::string_view id, const TrayImage& image, std::string_view tooltip,
                             std::function<void(const TrayClick&)> on_click) override;
  bool do_tray_set_visible(std::string_view id, bool visible) override;

 private:
  friend int gtk_shell_run(GtkShell& shell, std::function<bool()> setup);

  bool main_thread_check(const char* what) const;
  // main_thread_check, and the display still there: GDK's calls send requests to it.
  bool display_check(const char* what) const;
  TrayHost* tray();

  GtkShellOptions options_;
  std::thread::id main_thread_;
  std::unique_ptr<WebviewHost> pages_;
  std::unique_ptr<GtkWindows> windows_;
  std::unique_ptr<GtkNotifier> notifier_;
  std::unique_ptr<TrayHost> tray_;
  bool tray_tried_ = false;
  struct Loop;
  std::shared_ptr<Loop> loop_;
};

// Makes the shell. GTK is allowed only its X11 backend (XWayland under Wayland): placing
// windows next to the tray and keeping them above others need it. Call before GTK starts.
std::shared_ptr<GtkShell> gtk_shell_create(GtkShellOptions options);

// Runs the main loop until exit() (answering its code). Calls `setup` once on the main thread
// when the loop starts; false from it ends the program with the exit code 1. A second start
// of the program hands over to the running copy (which calls on_second_instance) and answers
// 0 without calling `setup`; but while that copy is ending (end_begin), the start waits for
// it to end, up to 90 s, and then runs as the one copy. The copy that runs first removes the
// temporary files that an earlier copy's write of the autostart entry left behind. The end
// of the X display during the run goes to the end request handler, as SIGTERM does, instead
// of ending the process: GTK's loop ends at once, and the main thread goes on running the
// jobs posted to it (post_to_main) until exit().
int gtk_shell_run(GtkShell& shell, std::function<bool()> setup);

}  // namespace tally::platform
