/*
 * Decides which addresses may be opened and hands the allowed ones to the desktop's default
 * handler through GIO. url_open_refusal rejects empty text, spaces and control bytes, and text
 * GLib cannot parse. It then allows http and https only with "//" and a non-empty host, and any
 * mailto. url_open launches through a context whose environment is replaced by the one env()
 * shows.
 */
#include "platform/linux/gtk/gtk_open_url.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "util/env.h"

namespace tally::platform {

std::string url_open_refusal(std::string_view url) {
  if (url.empty()) return "refused to open an empty address";
  if (std::any_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
      })) {
    return "refused to open an address with spaces or control characters";
  }
  std::string text(url);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return "refused to open an address that is not valid";
  std::string scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool has_host = host != nullptr && host[0] != '\0';
  g_uri_unref(parsed);
  for (char& c : scheme) {  // ASCII rules, whatever the process locale
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string after_scheme = text.substr(scheme.size() + 1);
  if (scheme == "https" || scheme == "http") {
    // "https:x" parses but has no "//", so it is refused here.
    if (!after_scheme.starts_with("//") || !has_host)
      return "refused to open a web address without a host";
    return {};
  }
  if (scheme == "mailto") return {};
  return "refused to open an address of the scheme \"" + scheme +
         "\"; only https, http and mailto links are opened";
}

namespace {

// A launch context whose programs get the environment env() shows, the user's own, in place
// of this process's (which holds what the program set for itself).
GAppLaunchContext* user_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  const auto vars = env()->all();
  std::set<std::string> names;
  for (const auto& [name, value] : vars) {
    names.insert(name);
    g_app_launch_context_setenv(context, name.c_str(), value.c_str());
  }
  gchar** own = g_get_environ();
  // Names only this process has, absent from env(), are unset, so the launched program never
  // inherits them; an entry without "=" counts as a whole name.
  for (gchar** e = own; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    std::string name =
        eq == nullptr ? std::string(*e) : std::string(*e, static_cast<std::size_t>(eq - *e));
    if (!names.contains(name)) g_app_launch_context_unsetenv(context, name.c_str());
  }
  g_strfreev(own);
  return context;
}

}  // namespace

std::string url_open(std::string_view url) {
  if (std::string refusal = url_open_refusal(url); !refusal.empty()) return refusal;
  std::string text(url);
  GError* error = nullptr;
  GAppLaunchContext* context = user_launch_context();
  const bool launched = g_app_info_launch_default_for_uri(text.c_str(), context, &error);
  // The context is released whether or not the launch succeeded.
  g_object_unref(context);
  if (!launched) {
    std::string why = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return "could not open " + text + ": " + why;
  }
  return {};
}

}  // namespace tally::platform
