#include "readers/claude/claude_commands.h"

#include <optional>

#include "core/slots.h"
#include "readers/claude/claude_locator.h"
#include "run/console_open.h"

namespace tally {

CommandAnswer claude_login_body(const CommandArgs&) {
  // Signed out first, so the sign-in watcher takes the coming sign-in as new and reads
  // Claude Code at once.
  claude_state().signin = 1;
  auto exe = claude_exe_find();
  if (!exe) return CommandAnswer::failure("Claude Code is not installed");
  if (auto error = console_command_open(*exe, {"auth", "login", "--claudeai"}, std::nullopt)) {
    return CommandAnswer::failure(*error);
  }
  return CommandAnswer::null();
}

}  // namespace tally
