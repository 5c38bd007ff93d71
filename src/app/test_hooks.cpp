#include "app/test_hooks.h"

#ifdef TALLYMERE_TEST_HOOKS

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "keyed/github/github_client.h"
#include "keyed/keyed_request.h"
#include "platform/linux/gtk/gtk_shell.h"
#include "platform/proc_table.h"
#include "platform/shell.h"
#include "readers/manus/manus_usage.h"
#include "reports/ntfy.h"
#include "reports/updates.h"
#include "shell/startup.h"
#include "start/autostart_task.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/json.h"

namespace tally {
namespace {

constexpr const char* kReportHandler = "tallymeretest";
constexpr const char* kThirdLabel = "third";

struct HookState {
  std::string report_path;
  std::string script;
  bool third_window = false;
  bool panel_hooked = false;
  bool meter_hooked = false;
  unsigned long meter_xid = 0;  // the meter's X window, once it has one
  bool third_opened = false;
  std::optional<bool> panel_visible;
};

// A wall clock that starts at a given time and runs `speed` times as fast as the real one.
class ScaledClock final : public Clock {
 public:
  ScaledClock(int64_t start_ms, double speed)
      : start_ms_(start_ms), speed_(speed), origin_(std::chrono::steady_clock::now()) {}
  int64_t wall_ms() const override {
    const std::chrono::duration<double, std::milli> real =
        std::chrono::steady_clock::now() - origin_;
    return start_ms_ + static_cast<int64_t>(real.count() * speed_);
  }
  std::chrono::steady_clock::time_point mono() const override {
    return std::chrono::steady_clock::now();
  }

 private:
  int64_t start_ms_;
  double speed_;
  std::chrono::steady_clock::time_point origin_;
};

HookState& state() {
  static HookState s;
  return s;
}

void report(const json& line) {
  if (state().report_path.empty()) return;
  std::FILE* f = std::fopen(state().report_path.c_str(), "a");
  if (f == nullptr) return;
  std::string text = json_dump(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* label = static_cast<char*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error != nullptr) {
    report({{"window", label}, {"eval_error", error->message}});
    g_error_free(error);
  }
  if (value != nullptr) g_object_unref(value);
  g_free(label);
}

void evaluate(WebKitWebView* view, const std::string& label, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, &on_evaluated,
                                      g_strdup(label.c_str()));
}

std::string labelled_script(const std::string& label) {
  return "window.__tallymereTestLabel = " + json_dump(json(label)) + ";\n" + state().script;
}

void on_report_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const char* label = static_cast<const char*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message = text != nullptr ? text : "";
  g_free(text);
  auto parsed = json_parse(message);
  report({{"window", label}, {"message", parsed ? *parsed : json(message)}});
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED || state().script.empty()) return;
  evaluate(view, static_cast<const char*>(data), labelled_script(static_cast<const char*>(data)));
}

// Gives the page the report channel and runs the script after each load of it.
void hook_view(WebKitWebView* view, const std::string& label) {
  const char* name = g_intern_string(label.c_str());
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::tallymeretest",
                   G_CALLBACK(&on_report_message), const_cast<char*>(name));
  webkit_user_content_manager_register_script_message_handler(content, kReportHandler);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), const_cast<char*>(name));
  report({{"window", label}, {"hooked", true}});
  // A load already over gets no more load events: run the script now.
  if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr &&
      !state().script.empty()) {
    evaluate(view, label, labelled_script(label));
  }
}

// The X server tells the window under the pointer that the pointer left it when another
// client grabs the pointer (the window manager, as a move starts) and came back when the grab
// ends. GTK takes pointer events through the X input extension, version 2; GDK has fetched an
// event's data by the time filters see it.
GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const auto* e = static_cast<const XEvent*>(xevent);
  if (e->type != GenericEvent || e->xcookie.data == nullptr ||
      (e->xcookie.evtype != XI_Enter && e->xcookie.evtype != XI_Leave)) {
    return GDK_FILTER_CONTINUE;
  }
  const auto* crossing = static_cast<const XIEnterEvent*>(e->xcookie.data);
  if (crossing->event != state().meter_xid) return GDK_FILTER_CONTINUE;
  if (crossing->evtype == XI_Leave && crossing->mode == XINotifyGrab) {
    report({{"window", "strip"}, {"pointer_grab", true}});
  } else if (crossing->mode == XINotifyUngrab) {
    report({{"window", "strip"}, {"pointer_grab", false}});
  }
  return GDK_FILTER_CONTINUE;
}

void third_window_open(platform::GtkShell& shell) {
  platform::WindowSpec spec;
  spec.label = kThirdLabel;
  spec.title = "Third";
  spec.page = "index.html";
  spec.width = 320;
  spec.height = 240;
  spec.visible = true;
  spec.focused = false;
  std::string error = shell.window_create(spec, [](const platform::WindowEvent&) {});
  if (!error.empty()) {
    report({{"window", kThirdLabel}, {"create_error", error}});
    return;
  }
  WebKitWebView* view = shell.web_view(kThirdLabel);
  if (view == nullptr) {
    report({{"window", kThirdLabel}, {"create_error", "no web view"}});
    return;
  }
  hook_view(view, kThirdLabel);
}

gboolean tick(gpointer) {
  if (!platform::shell_installed()) return G_SOURCE_CONTINUE;
  auto* shell = dynamic_cast<platform::GtkShell*>(&platform::shell());
  if (shell == nullptr || !shell->on_main_thread()) return G_SOURCE_CONTINUE;
  HookState& s = state();
  if (!s.panel_hooked) {
    WebKitWebView* view = shell->web_view("popover");
    if (view == nullptr) return G_SOURCE_CONTINUE;
    s.panel_hooked = true;
    hook_view(view, "popover");
  }
  // The meter is built later, when it is first shown.
  if (!s.meter_hooked) {
    if (WebKitWebView* view = shell->web_view("strip")) {
      s.meter_hooked = true;
      hook_view(view, "strip");
    }
  }
  if (s.meter_xid == 0) {
    GtkWidget* window = shell->window_widget("strip");
    if (GdkWindow* native = window != nullptr ? gtk_widget_get_window(window) : nullptr) {
      s.meter_xid = gdk_x11_window_get_xid(native);
      gdk_window_add_filter(nullptr, &on_x_event, nullptr);
    }
  }
  if (s.third_window && !s.third_opened) {
    s.third_opened = true;
    third_window_open(*shell);
  }
  std::optional<bool> visible = shell->window_visible("popover");
  if (visible && visible != s.panel_visible) {
    s.panel_visible = visible;
    report({{"window", "popover"}, {"panel_visible", *visible}});
    // The page reports its next painted frame once it is on screen.
    if (*visible) {
      if (WebKitWebView* view = shell->web_view("popover")) {
        evaluate(view, "popover",
                 "if (window.__tallymereTestShown) window.__tallymereTestShown();");
      }
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void test_hooks_start() {
  static bool started = false;
  if (started) return;
  started = true;
  HookState& s = state();
  // Plain getenv: this runs during static initialisation, before anything else is set up.
  auto var = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  s.report_path = var("TALLYMERE_TEST_REPORT");
  std::string script_path = var("TALLYMERE_TEST_SCRIPT");
  if (!script_path.empty()) {
    auto text = file_read(script_path);
    if (text)
      s.script = *text;
    else
      report({{"hooks_error", "cannot read the test script " + script_path}});
  }
  s.third_window = var("TALLYMERE_TEST_THIRD_WINDOW") == "1";
  if (std::string base = var("TALLYMERE_TEST_NTFY_BASE"); !base.empty()) ntfy_base_set(base);
  // The keyed providers' fake: set here, in the test build only.
  if (std::string base = var("TALLYMERE_TEST_KEYED_BASE"); !base.empty()) {
    keyed_test_base_set(std::move(base));
  }
  if (std::string trust = var("TALLYMERE_TEST_KEYED_TRUST"); !trust.empty()) {
    keyed_test_trust_set(std::move(trust));
  }
  if (std::string base = var("TALLYMERE_TEST_MANUS_BASE"); !base.empty()) {
    manus_test_base_set(std::move(base));
  }
  // GitHub sign-in with a client id and GitHub's addresses of the test's own.
  if (std::string id = var("TALLYMERE_TEST_GITHUB_CLIENT_ID"); !id.empty()) {
    github_test_seams_set({id, var("TALLYMERE_TEST_GITHUB_WEB"), var("TALLYMERE_TEST_GITHUB_API")});
  }
  if (std::string endpoint = var("TALLYMERE_TEST_UPDATE_ENDPOINT"); !endpoint.empty()) {
    UpdaterSettings updater;
    updater.endpoint = endpoint;
    updater.public_key = var("TALLYMERE_TEST_UPDATE_PUBKEY");
    updater.running_version = app_version();
    if (std::string version = var("TALLYMERE_TEST_RUNNING_VERSION"); !version.empty())
      updater.running_version = version;
    ::unsetenv("TALLYMERE_TEST_RUNNING_VERSION");
    if (std::string ca = var("TALLYMERE_TEST_UPDATE_CA"); !ca.empty())
      updater.trusted_ca_pem = file_read(ca);
    updater_settings_set(updater);
  }
  // The Auto-Starter's end-to-end run: a clock of the test's and a short tick.
  if (std::string start = var("TALLYMERE_TEST_CLOCK_START_MS"); !start.empty()) {
    const std::string speed = var("TALLYMERE_TEST_CLOCK_SPEED");
    new ScopedClock(
        std::make_shared<ScaledClock>(std::stoll(start), speed.empty() ? 1.0 : std::stod(speed)));
  }
  if (std::string tick = var("TALLYMERE_TEST_AUTOSTART_TICK_MS"); !tick.empty()) {
    autostart_tick_period_set(std::chrono::milliseconds(std::stoll(tick)));
  }
  if (std::string period = var("TALLYMERE_TEST_PASS_PERIOD_MS"); !period.empty()) {
    refresh_period_set(std::chrono::milliseconds(std::stoll(period)));
  }
  if (std::string root = var("TALLYMERE_TEST_PROC_ROOT"); !root.empty()) {
    platform::proc_root_set(std::move(root));
  }
  if (s.report_path.empty() && s.script.empty() && !s.third_window) return;
  // The default main context is the one the GTK main loop runs.
  g_timeout_add(50, &tick, nullptr);
}

namespace {
const bool kStarted = [] {
  test_hooks_start();
  return true;
}();
}  // namespace

}  // namespace tally

#endif  // TALLYMERE_TEST_HOOKS
