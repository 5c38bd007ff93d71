/*
 * Shows libnotify notifications and sends clicks on them to one handler kept in a shared State.
 * Each shown notification gets two heap ActionData holding weak pointers to that State, one for
 * its default action and one for its "closed" signal. A callback that comes after the GtkNotifier
 * is gone therefore finds no State and does nothing. State.live holds one reference per
 * notification from a successful show until on_closed or the destructor drops it.
 */
#include "platform/linux/gtk/gtk_notify.h"

#include <glib.h>
#include <libnotify/notify.h>

#include <mutex>
#include <set>

#include "util/utf8.h"

namespace tally::platform {

struct GtkNotifier::State {
  std::mutex mutex;
  std::function<void()> on_click;
  std::set<NotifyNotification*> live;  // shown and not closed yet; one reference each
};

namespace {

constexpr const char* kAppName = "Tallymere";

struct ActionData {
  std::weak_ptr<GtkNotifier::State> state;
};

void on_default_action(NotifyNotification*, char*, gpointer data) {
  auto state = static_cast<ActionData*>(data)->state.lock();
  if (!state) return;
  std::function<void()> handler;
  {
    std::lock_guard lock(state->mutex);
    // The handler is copied under the mutex and called outside it, so a handler that calls
    // set_click_handler does not deadlock on the non-recursive mutex.
    handler = state->on_click;
  }
  if (handler) handler();
}

void free_action_data(gpointer data) { delete static_cast<ActionData*>(data); }

void on_closed(NotifyNotification* n, gpointer data) {
  auto state = static_cast<ActionData*>(data)->state.lock();
  if (!state) return;
  bool owned = false;
  {
    std::lock_guard lock(state->mutex);
    // The erase result decides the unref, so each notification loses its reference once, even when
    // the destructor has already taken it from the set.
    owned = state->live.erase(n) > 0;
  }
  if (owned) g_object_unref(n);
}

}  // namespace

std::string markup_escape(std::string_view text) {
  std::string valid = utf8_decode_lossy(text);
  char* escaped = g_markup_escape_text(valid.data(), static_cast<gssize>(valid.size()));
  std::string out = escaped;
  g_free(escaped);
  return out;
}

GtkNotifier::GtkNotifier() : state_(std::make_shared<State>()) {}

GtkNotifier::~GtkNotifier() {
  std::set<NotifyNotification*> live;
  {
    std::lock_guard lock(state_->mutex);
    // The set is swapped out under the lock and unreferenced outside it; closes that come later
    // find it empty and unref nothing.
    live.swap(state_->live);
  }
  for (NotifyNotification* n : live) g_object_unref(n);
}

void GtkNotifier::set_click_handler(std::function<void()> handler) {
  std::lock_guard lock(state_->mutex);
  state_->on_click = std::move(handler);
}

std::string GtkNotifier::show(std::string_view title, std::string_view body) {
  // libnotify is set up on the first show only; on failure no notification is made.
  if (!notify_is_initted() && !notify_init(kAppName))
    return "the notification service could not be reached";
  std::string summary = markup_escape(title);
  std::string text = markup_escape(body);
  NotifyNotification* n = notify_notification_new(summary.c_str(), text.c_str(), nullptr);
  notify_notification_set_app_name(n, kAppName);
  notify_notification_add_action(n, "default", "Open", &on_default_action, new ActionData{state_},
                                 &free_action_data);
  g_signal_connect_data(
      n, "closed", G_CALLBACK(&on_closed), new ActionData{state_},
      reinterpret_cast<GClosureNotify>(+[](gpointer data, GClosure*) { free_action_data(data); }),
      static_cast<GConnectFlags>(0));
  GError* error = nullptr;
  if (!notify_notification_show(n, &error)) {
    std::string why = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    // A notification that could not be shown is never put in live, so this drops its only
    // reference.
    g_object_unref(n);
    return "the notification could not be shown: " + why;
  }
  std::lock_guard lock(state_->mutex);
  state_->live.insert(n);  // keeps it alive for its click until the server closes it
  return {};
}

}  // namespace tally::platform
