// Commands that open something outside the program: a help or store page in the browser,
// a source's desktop application, and Claude Code's sign-in in a terminal. None of them
// waits for what it started. Only addresses from the tables here and in the source table
// are ever opened; the page names a key, never an address.

#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/source_table.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "readers/claude/claude_commands.h"
#include "readers/claude/claude_locator.h"
#include "run/child_env.h"
#include "run/console_open.h"
#include "run/exe_finder.h"
#include "shell/commands.h"
#include "shell/shell_commands.h"

namespace tally {

namespace {

struct FixedLink {
  std::string_view key;
  std::string_view target;  // empty: nothing to open on this system
};

// Checked before the source links. The desktop has no settings page that a link could
// open for notifications (there is no common address for it across desktops), so that key
// answers a failure that says so instead of opening something else.
constexpr FixedLink kFixedLinks[] = {
    {"ntfy-ios", "https://apps.apple.com/app/ntfy/id1625396347"},
    {"ntfy-android", "https://play.google.com/store/apps/details?id=io.heckel.ntfy"},
    {"website", "https://tallymere.app/"},
    {"support", "mailto:support@tallymere.app"},
    {"notifications", ""},
};

constexpr const char* kNoNotificationSettings =
    "there is no notification settings page to open on this desktop";

CommandAnswer open_link_body(const CommandArgs& a) {
  auto target = link_target_find(a.text("what"));
  if (!target) return CommandAnswer::failure("unknown link");
  if (target->empty()) return CommandAnswer::failure(kNoNotificationSettings);
  std::string error = platform::shell().open_url(*target);
  if (!error.empty()) return CommandAnswer::failure(error);
  return CommandAnswer::null();
}

// Starts a desktop program with no arguments and lets it run on by itself.
std::string program_start(const std::string& program) {
  ChildCommand command = child_command_new(program, {});
  command.out = platform::Stdio::null;
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) return platform::error_text(started.error);
  started.child.detach();
  return {};
}

CommandAnswer provider_open_app_body(const CommandArgs& a) {
  const SourceSpec* row = source_find(a.text("id"));
  if (row == nullptr) return CommandAnswer::failure("unknown source");
  const std::string app = source_entry(row->index).app_program;
  if (app.empty()) return CommandAnswer::failure("app not found");
  auto program = exe_candidates_find({}, {app});
  if (!program) return CommandAnswer::failure("app not found");
  std::string error = program_start(*program);
  if (!error.empty()) return CommandAnswer::failure(error);
  return CommandAnswer::null();
}

}  // namespace

std::optional<std::string> link_target_find(std::string_view what) {
  for (const auto& link : kFixedLinks) {
    if (link.key == what) return std::string(link.target);
  }
  if (auto url = source_link_find(what)) return std::string(*url);
  return std::nullopt;
}

void links_commands_install() {
  command_body_set("open_link", open_link_body);
  command_body_set("provider_open_app", provider_open_app_body);
  command_body_set("claude_login", claude_login_body);
}

}  // namespace tally
