// The bodies of the commands that belong to the shell itself and of those that act on the
// sources: acknowledging snapshots, quitting, notifications and their phone copies, the
// settings and history files, the version and build facts, start at log-in, the pages' error
// reports, links and applications, Claude Code's sign-in, extra accounts, the card list
// and a source's visibility. Start-up registers them with the dispatcher through the install
// functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tally {

// Registers every body below (the panel window registers its own four commands).
void shell_commands_install();

// Registers the refresh cycle's bodies: `ready`, `refresh`, `demo_set` and `ack`.
void core_commands_install();

// The groups that shell_commands_install registers, one per file.
void files_commands_install();  // settings_*, history_*, provider_visibility_set
void links_commands_install();  // open_link, provider_open_app, claude_login
void key_commands_install();    // provider_key_*, manus_key_*, providers_detect, github_*

// The language of the error reports as `error_report_lang` stores it: the ASCII letters,
// digits and "-" of the text, in order, at most 16 of them.
std::string error_report_lang_clean(std::string_view lang);

// A page's error as `report_js_error` hands it on: the message cut to 2000 and the stack to
// 8000 characters (Unicode scalar values), and the place "strip" or "main".
struct JsErrorReport {
  std::string message;
  std::string stack;
  std::string place;
};
JsErrorReport js_error_report_make(std::string_view message, std::string_view stack,
                                   std::string_view page);

// What `open_link` opens for a link key: a fixed key's target, else the first source help
// link with that key; nothing for an unknown key. The target is empty for a key that has
// nothing to open on this system (the notification settings page).
std::optional<std::string> link_target_find(std::string_view what);

}  // namespace tally
