// The commands of the panel's extra-accounts block: list the accounts, add one, sign one in
// again, remove one. Adding and signing in open the tool's own sign-in in a terminal, pointed
// at the account's folder; the program learns of the sign-in through the account's reads and
// checks. While accounts.json cannot be read, the list says why, and adding, signing in again
// and removing are refused with accounts_unreadable_text and change nothing.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/accounts_file.h"
#include "core/command_registry.h"
#include "util/json.h"

namespace tally {

// How long removing an account waits for the tool's sign-out.
inline constexpr std::chrono::seconds kAccountSignoutLimit{20};
// A second add of the same tool this soon after one is the same click, not a new account.
inline constexpr std::chrono::seconds kAccountAddRepeat{2};

// The tool's sign-in: (executable, arguments), or "Claude Code is not installed" / "Codex is
// not installed".
struct LoginCommand {
  std::string program;
  std::vector<std::string> args;
  std::string error;  // set when the tool is not found
};
LoginCommand account_login_command(AccountTool tool);

// Opens the tool's sign-in in a terminal with the account's folder variable set. Answers the
// error text, empty on success.
std::string account_login_open(const std::filesystem::path& data_dir, const Account& account);

// {"defaults": {"claude": e-mail|null, "codex": e-mail|null},
//  "installed": {"claude": bool, "codex": bool},
//  "list": [{"email", "id", "plan", "signedIn", "tool"}...], "max": 3,
//  "unreadable": why accounts.json cannot be read | null}
// signedIn: false when the last error says signed out ("not signed in" for Claude Code, the
// signed-out texts for Codex), true when there is an answer and no error, else null.
json accounts_state(const std::filesystem::path& data_dir);

// Adds an account of the tool while fewer than kAccountsMax of it are listed ("too many
// accounts" else): the first id that is neither listed nor has anything at its folder's name,
// however many such folders there are. Opens its sign-in, and only once it is open lists the
// account and starts a pass; answers {"id": id}. When the sign-in cannot be opened (no
// terminal starts), nothing is added, made or written, and the terminal's error is answered.
// A repeat within kAccountAddRepeat answers the same id and adds nothing.
CommandAnswer account_add(const std::filesystem::path& data_dir, std::string_view tool);

// Marks the account signed out and opens its sign-in again.
CommandAnswer account_login(const std::filesystem::path& data_dir, std::string_view id);

// Signs the tool out of the account (when the tool is there; a sign-out that does not end
// within the limit is logged and removal goes on), deletes the account's folder (only a real
// folder inside the program's own accounts folder, never following links), its entry, its
// answer cache and its status, and starts a pass.
CommandAnswer account_remove(const std::filesystem::path& data_dir, std::string_view id,
                             std::chrono::milliseconds signout_limit = kAccountSignoutLimit);

// Registers accounts_state, account_add, account_login and account_remove.
void account_commands_install();

}  // namespace tally
