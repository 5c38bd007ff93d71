// The pages: one WebKit web context whose "tallymere" scheme serves the embedded files by
// exact key with the content-security policy on every response, web views that never leave
// that scheme nor open windows, and the bridge to native code in the page windows only.
// Main thread only, unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/gtk/webview_wire.h"
#include "platform/shell.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tally::platform {

struct Asset {
  std::string mime;
  std::string bytes;
};

// Looks up an embedded file by its exact key ("/index.html"); nothing for an unknown key.
using AssetSource = std::function<std::optional<Asset>(std::string_view path)>;

// The origin every page is served from.
inline constexpr std::string_view kPageOrigin = "tallymere://app";

// True when the address is on the pages' own origin ("tallymere://app/...").
bool page_uri_is_ours(std::string_view uri);

class WebviewHost {
 public:
  using WindowOpHandler = std::function<void(std::string_view label, WireWindowOp op)>;

  WebviewHost(AssetSource assets, std::string content_security_policy);
  ~WebviewHost();
  WebviewHost(const WebviewHost&) = delete;
  WebviewHost& operator=(const WebviewHost&) = delete;

  // A web view showing the embedded page (e.g. "index.html") for the window `label`, with
  // the bridge when `bridge` is set. Null with `error` filled when it cannot be made.
  GtkWidget* view_create(std::string_view label, std::string_view page, bool transparent,
                         bool bridge, std::string& error);

  // Commands from the pages (any thread may set it).
  void set_command_handler(std::function<bool(CommandCall)> handler);
  void set_window_op_handler(WindowOpHandler handler);

  // Sends an event to one page window with a bridge, or to all of them for "". False when the
  // event or payload is not valid or no such window exists.
  bool emit(std::string_view label, std::string_view event, std::string_view payload_json);
  // The same from any thread: queued for the main thread; false only for an invalid event.
  bool emit_later(std::string_view label, std::string_view event, std::string_view payload_json);

  // Navigations and new windows refused so far (for diagnostics and tests).
  std::size_t refused_navigations() const { return refused_navigations_; }

  WebKitWebView* view(std::string_view label) const;

  struct PageView;
  struct Registry;
  struct SchemeSource;

 private:
  static void on_script_message(void* manager, void* value, void* data);
  static int on_decide_policy(void* view, void* decision, int type, void* data);
  static GtkWidget* on_create(void* view, void* action, void* data);
  static void on_load_changed(void* view, int event, void* data);
  static void on_view_gone(void* data);
  static void on_scheme_request(void* request, void* data);

  void handle_message(PageView& page, std::string_view text);
  void invoke(PageView& page, WireInvoke call);
  void evaluate(PageView& page, const std::string& script);
  void ensure_context();
  static bool send_to_pages(Registry& registry, std::string_view label, const std::string& script);

  AssetSource assets_;
  std::string policy_;
  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<Registry> registry_;
  std::size_t refused_navigations_ = 0;
};

}  // namespace tally::platform
