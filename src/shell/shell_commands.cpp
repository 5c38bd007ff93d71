/*
 * Holds the bodies of the shell's own commands and registers each under its command name with the
 * dispatcher through command_body_set. Each body reads its arguments from CommandArgs and answers
 * null, a JSON value, raw JSON text or a failure text. core_commands_install registers the four
 * refresh-cycle commands; shell_commands_install registers the rest and then calls the account,
 * files, links and key groups' installers. The two public helpers shape what the pages send for
 * error reports before it is stored or submitted.
 */
#include "shell/shell_commands.h"

#include <algorithm>
#include <string_view>

#include "accounts/account_commands.h"
#include "accounts/accounts_file.h"
#include "config/app_config.h"
#include "core/app_paths.h"
#include "core/refresh.h"
#include "core/snapshot.h"
#include "platform/shell.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/ntfy.h"
#include "reports/updates.h"
#include "shell/commands.h"
#include "shell/startup.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace tally {

namespace {

using platform::shell;

// Most characters error_report_lang_clean keeps; characters it drops do not count toward it.
constexpr std::size_t kLangLimit = 16;
// Cuts for a page's error, counted in Unicode scalar values after lossy decoding, not in bytes.
constexpr std::size_t kJsMessageLimit = 2000;
constexpr std::size_t kJsStackLimit = 8000;

CommandAnswer notify_body(const CommandArgs& a) {
  // The title and body go to the shell as plain text; the desktop backend escapes them for
  // servers that read markup.
  std::string error = shell().notify(a.text("title"), a.text("body"));
  // The page always gets null here; a shell error reaches only the error reports.
  if (!error.empty()) error_report_submit("notify", error, "");
  return CommandAnswer::null();
}

CommandAnswer ntfy_send_body(const CommandArgs& a) {
  std::string error = ntfy_send(a.text("topic"), a.text("title"), a.text("message"));
  return error.empty() ? CommandAnswer::null() : CommandAnswer::failure(std::move(error));
}

// The host (and port) of the ntfy server's base address: the phone block names it in the
// channel's subscribe link and web address, and strips it from a pasted address.
CommandAnswer ntfy_host_body(const CommandArgs&) {
  std::string host = ntfy_base();
  for (std::string_view scheme : {"https://", "http://"}) {
    if (host.starts_with(scheme)) {
      host.erase(0, scheme.size());
      break;
    }
  }
  host.erase(std::min(host.find('/'), host.size()));
  return CommandAnswer::value(host);
}

// A successful answer's text goes to the page unescaped as raw JSON; a failed one's text becomes
// the failure message.
CommandAnswer update_answer(UpdateAnswer answer) {
  return answer.ok ? CommandAnswer::raw_json(std::move(answer.text))
                   : CommandAnswer::failure(std::move(answer.text));
}

CommandAnswer autostart_set_body(const CommandArgs& a) {
  // Unlike notify, a failure is both reported and returned to the caller.
  std::string error = shell().autostart_set(a.boolean("on"));
  if (error.empty()) return CommandAnswer::null();
  error_report_submit("autostart", error, "");
  return CommandAnswer::failure(error);
}

CommandAnswer report_js_error_body(const CommandArgs& a) {
  JsErrorReport r = js_error_report_make(a.text("message"), a.text("stack"), a.text("page"));
  error_report_submit("js", r.message, r.stack, r.place);
  return CommandAnswer::null();
}

CommandAnswer accounts_enable_body(const CommandArgs& a) {
  const bool on = a.boolean("on");
  // exchange yields the previous flag, so only a switch from off to on starts a refresh; a second
  // "on" spawns nothing.
  const bool was = accounts_enabled_flag().exchange(on);
  if (on && !was) sources_refresh_spawn();
  return CommandAnswer::null();
}

CommandAnswer providers_state_body(const CommandArgs&) {
  std::string out;
  provider_cards_write(out, provider_cards_current());
  return CommandAnswer::raw_json(std::move(out));
}

}  // namespace

std::string error_report_lang_clean(std::string_view lang) {
  std::string out;
  for (char c : lang) {
    // Checked before appending, so the output stops at exactly 16 kept characters: "en_US x" gives
    // "enUSx".
    if (out.size() == kLangLimit) break;
    if (ascii_alnum(c) || c == '-') out += c;
  }
  return out;
}

// Any page text other than "strip", the empty one included, is filed as "main".
JsErrorReport js_error_report_make(std::string_view message, std::string_view stack,
                                   std::string_view page) {
  // Texts from the page are valid UTF-8; decoding first keeps a cut from splitting a
  // character even if one is not.
  return JsErrorReport{utf8_first(utf8_decode_lossy(message), kJsMessageLimit),
                       utf8_first(utf8_decode_lossy(stack), kJsStackLimit),
                       page == "strip" ? "strip" : "main"};
}

void core_commands_install() {
  command_body_set("ready", [](const CommandArgs&) {
    command_ready();
    return CommandAnswer::null();
  });
  command_body_set("refresh", [](const CommandArgs&) {
    command_refresh();
    return CommandAnswer::null();
  });
  command_body_set("demo_set", [](const CommandArgs& a) {
    command_demo_set(a.boolean("on"));
    return CommandAnswer::null();
  });
  command_body_set("ack", [](const CommandArgs& a) {
    command_ack(a.integer("at"));
    return CommandAnswer::null();
  });
}

void shell_commands_install() {
  command_body_set("quit", [](const CommandArgs&) {
    app_quit(0);
    return CommandAnswer::null();
  });
  command_body_set("notify", notify_body);
  command_body_set("ntfy_send", ntfy_send_body);
  command_body_set("ntfy_host", ntfy_host_body);
  command_body_set("check_update",
                   [](const CommandArgs&) { return update_answer(check_update(data_dir_get())); });
  command_body_set("install_update", [](const CommandArgs&) {
    return update_answer(install_update(data_dir_get()));
  });
  command_body_set("app_version", [](const CommandArgs&) {
    return CommandAnswer::value(std::string(app_version()));
  });
  // Fixed answers in this build: not a store build, and error reports always available.
  command_body_set("is_store", [](const CommandArgs&) { return CommandAnswer::value(false); });
  command_body_set("error_reports_available",
                   [](const CommandArgs&) { return CommandAnswer::value(true); });
  command_body_set("autostart_get", [](const CommandArgs&) {
    // An autostart state the shell cannot tell is answered as off.
    return CommandAnswer::value(shell().autostart_get().value_or(false));
  });
  command_body_set("autostart_set", autostart_set_body);
  command_body_set("error_report_lang", [](const CommandArgs& a) {
    std::string lang = error_report_lang_clean(a.text("lang"));
    error_context_lock()->lang = std::move(lang);
    return CommandAnswer::null();
  });
  command_body_set("report_js_error", report_js_error_body);
  command_body_set("accounts_enable", accounts_enable_body);
  // Account commands are registered between accounts_enable and providers_state.
  account_commands_install();
  command_body_set("providers_state", providers_state_body);
  files_commands_install();
  links_commands_install();
  key_commands_install();
}

}  // namespace tally
