#include "platform/linux/gtk/webview_host.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <string_view>

#include "platform/linux/gtk/gtk_main_post.h"
#include "platform/linux/gtk/gtk_windows.h"

namespace tally::platform {

namespace {

constexpr const char* kScheme = "tallymere";
constexpr const char* kHandler = "tallymere";

// Every frame below the top one loses the message channel before its own scripts run:
// `window.webkit` cannot be replaced, but the accessor of its `messageHandlers` (on the
// frame's own prototype object) can be removed. Only the main frame talks to native code.
constexpr const char* kSubframeScript =
    "if (window !== window.top && window.webkit) {"
    "  try { delete Object.getPrototypeOf(window.webkit).messageHandlers; } catch (e) {}"
    "  try { Object.defineProperty(window.webkit, 'messageHandlers', {value: undefined}); } catch "
    "(e) {}"
    "}";

// The main frame's channel: before any page script runs, the `postMessage` of the main frame's
// handler prototype is replaced by one that puts the view's token in front of every message
// sent through the main frame's own handler (other handlers' messages pass unchanged). It sits
// on the prototype, which lives as long as the frame's global object, and holds the handler:
// a property of the handler object itself would go with its wrapper when that is collected,
// and a later wrapper would send without the token. The token lives
// only in this closure; a frame's own handler (a frame whose document never loaded the usual
// way keeps one) sends without it, and such messages are dropped.
std::string main_frame_script(const std::string& token) {
  return "(function () {"
         "  var w = window.webkit, h = w && w.messageHandlers && w.messageHandlers.tallymere;"
         "  if (!h || window !== window.top) return;"
         "  var proto = Object.getPrototypeOf(h);"
         "  var send = Function.prototype.call.bind(proto.postMessage), token = '" +
         token +
         "';"
         "  Object.defineProperty(proto, 'postMessage', {value: function postMessage(m) {"
         "    if (this === h) send(this, token + String(m)); else send(this, m); }});"
         "})();";
}

// 128 random bits as hex.
std::string token_new() {
  std::random_device random;
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    uint32_t v = random();
    for (int j = 0; j < 8; ++j, v >>= 4) out += kHex[v & 0xF];
  }
  return out;
}

}  // namespace

bool page_uri_is_ours(std::string_view uri) {
  // The origin followed by a path: "tallymere://app/...", nothing else (not "tallymere://app.x").
  return uri.size() > kPageOrigin.size() && uri.substr(0, kPageOrigin.size()) == kPageOrigin &&
         uri[kPageOrigin.size()] == '/';
}

struct WebviewHost::Registry {
  std::map<std::string, PageView*, std::less<>> views;  // main thread only
  std::mutex mutex;
  std::function<bool(CommandCall)> command_handler;
  WindowOpHandler window_op;
};

struct WebviewHost::SchemeSource {
  AssetSource assets;
  std::string policy;
};

struct WebviewHost::PageView {
  WebviewHost* host = nullptr;
  std::shared_ptr<Registry> registry;
  std::string label;
  bool bridge = false;
  uint64_t generation = 0;  // counts documents, so answers never reach a later document
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::string token;  // in front of every message of the main frame
};

namespace {

void evaluate_in(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Answers one page call exactly once: the first answer wins, and a call dropped without an
// answer is answered with an error, so the page never waits forever.
class Responder {
 public:
  Responder(std::weak_ptr<WebviewHost::Registry> registry, std::string label, uint64_t generation,
            int64_t id, std::string command)
      : registry_(std::move(registry)),
        label_(std::move(label)),
        generation_(generation),
        id_(id),
        command_(std::move(command)) {}
  ~Responder() {
    if (!answered_.load()) answer(false, "command " + command_ + " gave no answer");
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void answer(bool ok, const std::string& text);
  void answer_text(std::shared_ptr<TextSource> source);

 private:
  std::weak_ptr<WebviewHost::Registry> registry_;
  std::string label_;
  uint64_t generation_;
  int64_t id_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

}  // namespace

void Responder::answer(bool ok, const std::string& text) {
  if (answered_.exchange(true)) return;
  gtk_main_post([registry = registry_, label = label_, generation = generation_,
                 script = wire_reply_script(id_, ok, text)] {
    auto reg = registry.lock();
    if (!reg) return;
    auto it = reg->views.find(label);
    if (it == reg->views.end() || it->second->generation != generation) return;
    evaluate_in(it->second->view, script);
  });
}

namespace {

// A long text answer on its way to the page, a few pieces at a time (see kWirePieceCall): a
// new piece is read and sent while fewer than kWirePiecesInFlight are still with the page. The
// web engine runs the calls that wait for it one after the other, before the page's own
// tasks, but a call only hands its text over (the page reads it later, in tasks of its own),
// so those few take a few milliseconds together. Once the last piece is gone and the page has
// taken the ones before it, the heap the pieces took is handed back to the system.
struct TextTransfer {
  TextTransfer(int64_t call, std::shared_ptr<TextSource> source)
      : id(call), pieces(call, std::move(source)) {}
  std::weak_ptr<WebviewHost::Registry> registry;
  std::string label;
  uint64_t generation = 0;
  int64_t id;
  WireTextPieces pieces;
  int in_flight = 0;
  bool next_posted = false;  // a turn of the main loop is to send the next piece
  bool done = false;         // the last piece is gone, or the page is
};

void text_transfer_end(std::shared_ptr<TextTransfer>& t) {
  t->done = true;
  if (t->in_flight > 0) return;  // the last piece taken back ends it
  const bool large = t->pieces.bytes_read() >= kWireTextPieceBytes;
  t.reset();
  if (large) malloc_trim(0);
}

void free_string(gpointer p) { delete static_cast<std::string*>(p); }

void text_transfer_next(std::shared_ptr<TextTransfer> t);

void text_piece_taken(GObject* source, GAsyncResult* result, gpointer data) {
  auto* held = static_cast<std::shared_ptr<TextTransfer>*>(data);
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, nullptr);
  if (value != nullptr) g_object_unref(value);
  std::shared_ptr<TextTransfer> taken = std::move(*held);
  delete held;
  --taken->in_flight;
  if (taken->done) {
    text_transfer_end(taken);
  } else {
    text_transfer_next(std::move(taken));
  }
}

// Sends the next piece while fewer than kWirePiecesInFlight are with the page: one piece per
// turn of the main loop, so that what else waits for the main thread (the answers to the
// page's other calls, asked for after this one) goes between the pieces.
void text_transfer_next(std::shared_ptr<TextTransfer> t) {
  if (t->done || t->in_flight >= kWirePiecesInFlight) return;
  auto reg = t->registry.lock();
  if (!reg) return text_transfer_end(t);
  auto it = reg->views.find(t->label);
  if (it == reg->views.end() || it->second->generation != t->generation)
    return text_transfer_end(t);
  std::optional<WireTextPiece> piece = t->pieces.next();
  if (!piece && t->pieces.waiting()) {
    // The source reads on elsewhere: the transfer goes on in a turn of its own once it has
    // more. Until then this side holds the transfer only through that call.
    t->pieces.when_ready([t] { gtk_main_post([t] { text_transfer_next(t); }); });
    return;
  }
  if (!piece) return text_transfer_end(t);
  WebKitWebView* view = it->second->view;
  if (piece->kind == WireTextPiece::Kind::failure) {
    evaluate_in(view, wire_reply_script(t->id, false, piece->text));
    return text_transfer_end(t);
  }
  const bool last = piece->kind == WireTextPiece::Kind::reply;
  // The arguments are serialised already: the web view sends their bytes on as they are.
  auto* owned = new std::string(std::move(piece->text));
  piece.reset();
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), free_string, owned);
  // The web view reads the arguments without taking their floating reference: they are ours
  // to let go of once the call has them, or every piece stays in memory.
  GVariant* call_arguments =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, TRUE));
  g_bytes_unref(bytes);
  if (!last) ++t->in_flight;
  webkit_web_view_call_async_javascript_function(
      view, kWirePieceCall.data(), static_cast<gssize>(kWirePieceCall.size()), call_arguments,
      nullptr, nullptr, nullptr, last ? nullptr : text_piece_taken,
      last ? nullptr : new std::shared_ptr<TextTransfer>(t));
  g_variant_unref(call_arguments);
  if (last) return text_transfer_end(t);
  if (t->in_flight >= kWirePiecesInFlight || t->next_posted) return;
  t->next_posted = true;
  gtk_main_post([t] {
    t->next_posted = false;
    text_transfer_next(t);
  });
}

}  // namespace

void Responder::answer_text(std::shared_ptr<TextSource> source) {
  if (answered_.exchange(true)) return;
  auto t = std::make_shared<TextTransfer>(id_, std::move(source));
  t->registry = registry_;
  t->label = label_;
  t->generation = generation_;
  gtk_main_post([t = std::move(t)]() mutable { text_transfer_next(std::move(t)); });
}

WebviewHost::WebviewHost(AssetSource assets, std::string content_security_policy)
    : assets_(std::move(assets)),
      policy_(std::move(content_security_policy)),
      registry_(std::make_shared<Registry>()) {}

WebviewHost::~WebviewHost() {
  // Views still alive (their windows are gone first) only lose their way back here.
  for (auto& [label, page] : registry_->views) page->host = nullptr;
  if (context_ != nullptr) g_object_unref(context_);
}

namespace {

// The web engine runs the threads of this process that take the web process's messages under
// a real-time policy wherever it may (as root, or through the desktop's real-time service).
// On two cores, two of them spinning on one of the engine's locks keep the web process from
// running for up to a second while a long history comes in. The pages play no media and need
// no real-time threads, so the engine's own switch turns them off. The switch is not in the
// engine's public interface: it is looked up by name, and an engine without it is left as it is.
void engine_real_time_threads_off() {
  using Singleton = void* (*)();
  using SetEnabled = void (*)(void*, bool);
  auto singleton =
      reinterpret_cast<Singleton>(dlsym(RTLD_DEFAULT, "_ZN3WTF15RealTimeThreads9singletonEv"));
  auto set_enabled =
      reinterpret_cast<SetEnabled>(dlsym(RTLD_DEFAULT, "_ZN3WTF15RealTimeThreads10setEnabledEb"));
  if (singleton != nullptr && set_enabled != nullptr) set_enabled(singleton(), false);
}

}  // namespace

void WebviewHost::ensure_context() {
  if (context_ != nullptr) return;
  // Nothing of the pages is kept on disk: no cache, no cookies, no local storage.
  context_ = webkit_web_context_new_ephemeral();
  // After the context: the engine's threading is set up with it.
  engine_real_time_threads_off();
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  // The context owns what the scheme serves from, so a late request never reaches a host
  // that is gone.
  webkit_web_context_register_uri_scheme(
      context_, kScheme,
      reinterpret_cast<WebKitURISchemeRequestCallback>(&WebviewHost::on_scheme_request),
      new SchemeSource{assets_, policy_}, [](gpointer p) { delete static_cast<SchemeSource*>(p); });
}

namespace {

void finish(WebKitURISchemeRequest* request, guint status, const char* reason,
            const std::string& mime, std::string bytes, const std::string& policy) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(), free_string, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Exactly the configured policy: a nonce or hash added to it would switch off
  // 'unsafe-inline' for the inline styles the pages use.
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

// The asset key of a request: the path of "tallymere://app/<path>", nothing for any other
// address.
std::optional<std::string> asset_key(const char* uri) {
  if (uri == nullptr || !page_uri_is_ours(uri)) return std::nullopt;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  std::optional<std::string> key;
  const char* host = g_uri_get_host(parsed);
  const char* path = g_uri_get_path(parsed);
  if (host != nullptr && std::string_view(host) == "app" && g_uri_get_port(parsed) == -1 &&
      g_uri_get_userinfo(parsed) == nullptr && path != nullptr && path[0] == '/') {
    key = path;
  }
  g_uri_unref(parsed);
  return key;
}

}  // namespace

void WebviewHost::on_scheme_request(void* request_ptr, void* data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(request_ptr);
  auto* self = static_cast<SchemeSource*>(data);
  std::optional<Asset> asset;
  if (auto key = asset_key(webkit_uri_scheme_request_get_uri(request)); key && self->assets) {
    try {
      asset = self->assets(*key);
    } catch (...) {
      finish(request, 500, "Internal Server Error", "text/plain", "the page file could not be read",
             self->policy);
      return;
    }
  }
  if (!asset) {
    finish(request, 404, "Not Found", "text/plain", "not found", self->policy);
    return;
  }
  finish(request, 200, "OK", asset->mime, std::move(asset->bytes), self->policy);
}

GtkWidget* WebviewHost::view_create(std::string_view label, std::string_view page, bool transparent,
                                    bool bridge, std::string& error) {
  if (registry_->views.contains(label)) {
    error = "a page window labelled \"" + std::string(label) + "\" already exists";
    return nullptr;
  }
  std::string uri =
      std::string(kPageOrigin) + "/" + std::string(page.starts_with('/') ? page.substr(1) : page);
  if (!page_uri_is_ours(uri)) {
    error = "not a page of the program: " + std::string(page);
    return nullptr;
  }
  ensure_context();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_modal_dialogs(settings, FALSE);
  // The pages are a few hundred small elements that change a few texts at a time: painted
  // without the GL compositor they cost about half the CPU per update and a third less memory,
  // and much less again where GL is only the software rasteriser (a VM, a remote desktop).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings",
                                   settings, "user-content-manager", content, nullptr));
  g_object_unref(settings);

  auto* pv = new PageView();
  pv->host = this;
  pv->registry = registry_;
  pv->label = std::string(label);
  pv->bridge = bridge;
  pv->view = view;
  pv->content = content;  // the view holds it; our reference goes in on_view_gone
  g_object_set_data_full(G_OBJECT(view), "tallymere-page", pv,
                         reinterpret_cast<GDestroyNotify>(&on_view_gone));
  registry_->views.emplace(pv->label, pv);

  if (bridge) {
    pv->token = token_new();
    WebKitUserScript* script =
        webkit_user_script_new(kSubframeScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    script = webkit_user_script_new(main_frame_script(pv->token).c_str(),
                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::tallymere", G_CALLBACK(&on_script_message),
                     pv);
    webkit_user_content_manager_register_script_message_handler(content, kHandler);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), pv);
  g_signal_connect(view, "create", G_CALLBACK(&on_create), pv);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), pv);
  if (transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    // A window that cannot be see-through tells its page so by an attribute on the root
    // element, so the page can fill the window instead of leaving corners in the window's
    // own colour.
    if (!screen_see_through()) {
      WebKitUserScript* mark =
          webkit_user_script_new("document.documentElement.setAttribute('data-opaque', '');",
                                 WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, mark);
      webkit_user_script_unref(mark);
    }
  }
  webkit_web_view_load_uri(view, uri.c_str());
  return GTK_WIDGET(view);
}

void WebviewHost::on_view_gone(void* data) {
  auto* pv = static_cast<PageView*>(data);
  g_signal_handlers_disconnect_by_data(pv->content, pv);
  g_object_unref(pv->content);
  auto it = pv->registry->views.find(pv->label);
  if (it != pv->registry->views.end() && it->second == pv) pv->registry->views.erase(it);
  delete pv;
}

int WebviewHost::on_decide_policy(void*, void* decision_ptr, int type, void* data) {
  auto* pv = static_cast<PageView*>(data);
  auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
  switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && page_uri_is_ours(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      break;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return FALSE;  // WebKit's own handling
  }
  if (pv->host != nullptr) ++pv->host->refused_navigations_;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebviewHost::on_create(void*, void*, void* data) {
  auto* pv = static_cast<PageView*>(data);
  if (pv->host != nullptr) ++pv->host->refused_navigations_;
  return nullptr;
}

void WebviewHost::on_load_changed(void*, int event, void* data) {
  if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<PageView*>(data)->generation;
}

void WebviewHost::on_script_message(void*, void* result, void* data) {
  auto* pv = static_cast<PageView*>(data);
  if (pv->host == nullptr || !pv->bridge) return;
  // Only the document of our own origin may talk; the channel is gone from its subframes.
  const char* uri = webkit_web_view_get_uri(pv->view);
  if (uri == nullptr || !page_uri_is_ours(uri)) return;
  JSCValue* value =
      webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
  if (value == nullptr || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message = text != nullptr ? text : "";
  g_free(text);
  // Without the token it came from a frame's own handler, not through the main frame's.
  if (pv->token.empty() || !std::string_view(message).starts_with(pv->token)) return;
  pv->host->handle_message(*pv, std::string_view(message).substr(pv->token.size()));
}

void WebviewHost::handle_message(PageView& page, std::string_view text) {
  auto message = wire_parse(text);
  if (!message) return;
  if (auto* call = std::get_if<WireInvoke>(&*message)) {
    invoke(page, std::move(*call));
  } else if (auto* bad = std::get_if<WireBadCall>(&*message)) {
    evaluate(page, wire_reply_script(bad->id, false, bad->error));
  } else if (auto* ev = std::get_if<WireEmit>(&*message)) {
    emit("", ev->event, ev->payload_json);
  } else if (auto* op = std::get_if<WireWindow>(&*message)) {
    WindowOpHandler handler;
    {
      std::lock_guard lock(registry_->mutex);
      handler = registry_->window_op;
    }
    if (handler) handler(page.label, op->op);
    if (op->id) evaluate(page, wire_reply_script(*op->id, true, "null"));
  }
}

void WebviewHost::invoke(PageView& page, WireInvoke call) {
  auto responder =
      std::make_shared<Responder>(registry_, page.label, page.generation, call.id, call.cmd);
  std::function<bool(CommandCall)> handler;
  {
    std::lock_guard lock(registry_->mutex);
    handler = registry_->command_handler;
  }
  bool handled = false;
  if (handler) {
    CommandCall c;
    c.window = page.label;
    c.command = call.cmd;
    c.args_json = std::move(call.args_json);
    c.respond = [responder](bool ok, std::string text) { responder->answer(ok, text); };
    c.respond_text = [responder](std::shared_ptr<TextSource> source) {
      responder->answer_text(std::move(source));
    };
    try {
      handled = handler(std::move(c));
    } catch (const std::exception& e) {
      responder->answer(false, e.what());
      return;
    } catch (...) {
      responder->answer(false, "command " + call.cmd + " failed");
      return;
    }
  }
  if (!handled) responder->answer(false, "unknown command " + call.cmd);
}

void WebviewHost::evaluate(PageView& page, const std::string& script) {
  evaluate_in(page.view, script);
}

void WebviewHost::set_command_handler(std::function<bool(CommandCall)> handler) {
  std::lock_guard lock(registry_->mutex);
  registry_->command_handler = std::move(handler);
}

void WebviewHost::set_window_op_handler(WindowOpHandler handler) {
  std::lock_guard lock(registry_->mutex);
  registry_->window_op = std::move(handler);
}

bool WebviewHost::send_to_pages(Registry& registry, std::string_view label,
                                const std::string& script) {
  bool sent = false;
  for (auto& [name, page] : registry.views) {
    if (!page->bridge || (!label.empty() && name != label)) continue;
    evaluate_in(page->view, script);
    sent = true;
  }
  return sent;
}

bool WebviewHost::emit(std::string_view label, std::string_view event,
                       std::string_view payload_json) {
  auto script = wire_event_script(event, payload_json);
  return script && send_to_pages(*registry_, label, *script);
}

bool WebviewHost::emit_later(std::string_view label, std::string_view event,
                             std::string_view payload_json) {
  auto script = wire_event_script(event, payload_json);
  if (!script) return false;
  gtk_main_post([registry = std::weak_ptr<Registry>(registry_), label = std::string(label),
                 script = *script] {
    if (auto reg = registry.lock()) send_to_pages(*reg, label, script);
  });
  return true;
}

WebKitWebView* WebviewHost::view(std::string_view label) const {
  auto it = registry_->views.find(label);
  return it == registry_->views.end() ? nullptr : it->second->view;
}

}  // namespace tally::platform
