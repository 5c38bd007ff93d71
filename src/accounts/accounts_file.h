// The extra Claude Code and Codex accounts: their ids and folders, and the file accounts.json
// in the data directory that lists them.
//
// Written form, compact and with members in this order:
//   {"list":[{"id":"codex-2","tool":"codex","added":1700000000000,"email":"a@b.c","plan":"plus"}]}
// (`email` and `plan` only when known). The reader also takes byte-order marks at the start,
// white space, a top level without `list` or with other members, a top-level array holding the
// list, account members in any order with others among them, `added` left out (0), `email` and
// `plan` left out or null, an account written as the array [id, tool, added, email, plan] (the
// last three may be left off), and `tool` written as {"claude": null}. Anything else anywhere
// in the file, a member given twice in one object included, makes the whole file unreadable:
// it then lists no account, and it is kept as accounts.json.bad, by the routine of
// core/file_aside.h that settings.json's reads and writes go through too: once by the first
// read that finds it so, and by any write before the write replaces it. While it cannot be
// kept there, it is read as a file that cannot be read: told, and no account changes. A file
// that reads but holds more than the reader keeps (an account it drops, below, or a member it
// passes over) is kept there the same way by the next write, before the write replaces it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

enum class AccountTool : uint8_t { claude = 0, codex = 1 };

// "claude" or "codex".
std::string_view account_tool_name(AccountTool tool);
// The variable that points the tool at an account's folder: CLAUDE_CONFIG_DIR or CODEX_HOME.
std::string_view account_tool_env_name(AccountTool tool);

struct Account {
  std::string id;  // "claude-2", "codex-3", ...: see account_id_parse
  AccountTool tool = AccountTool::claude;
  int64_t added = 0;  // ms since the epoch; 0 when the file gave none
  std::optional<std::string> email;
  std::optional<std::string> plan;
  bool operator==(const Account&) const = default;
};

// "claude" and "codex", exactly; nothing for anything else.
std::optional<AccountTool> tool_name_match(std::string_view text);

// Extra accounts each tool may have.
inline constexpr int kAccountsMax = 3;

// The highest number an account id may carry: nine digits.
inline constexpr int kAccountNumberMax = 999'999'999;

struct AccountIdParts {
  AccountTool tool;
  int number;  // 2 .. kAccountNumberMax
};
// What an account id is: a tool name, "-" and a whole number from 2 to kAccountNumberMax in
// decimal digits, without a sign or a leading zero ("claude-2", "codex-12"); nothing for
// anything else. The first account of a tool is "-2"; a later one takes the lowest number free
// (account_add), which is past "-4" while folders of earlier accounts are still there.
std::optional<AccountIdParts> account_id_parse(std::string_view id);

// {data dir}/accounts/{id}. Creates nothing.
std::filesystem::path account_dir_get(const std::filesystem::path& data_dir, std::string_view id);

// The most accounts.json holds: six accounts take well under a kilobyte. A larger file is not
// an accounts file; it is never read.
constexpr std::size_t kAccountsFileCap = 1 << 20;

// What reading accounts.json found.
struct AccountsRead {
  std::vector<Account> list;
  // The file exists but breaks the rules above, is not valid UTF-8 or is past the cap, and is
  // kept aside: it lists nothing, and the accounts it held are in its copy.
  bool broken = false;
  // The file exists but cannot be read (no permission, an I/O error, a folder or a FIFO of
  // that name, a link into a folder that is not there), or it is broken and cannot be kept
  // aside: why ("accounts.json does not parse and could not be kept as accounts.json.bad
  // (...)" for the latter). It lists nothing, and no account may change until it reads again.
  std::string read_error;
};

// The accounts the file in `dir` lists, in file order, without those whose id account_id_parse
// does not take, does not begin with its own tool's name, or repeats an earlier id, and without
// those of a tool past its first kAccountsMax. Never fails. A copy the read keeps aside is noted
// for the panel (aside_notice_post).
AccountsRead accounts_file_read(const std::filesystem::path& dir);
std::vector<Account> accounts_read(const std::filesystem::path& dir);

// Why no account may change while accounts.json cannot be read, from the read's error.
std::string accounts_unreadable_text(std::string_view read_error);

// The written form of a list.
std::string accounts_text(const std::vector<Account>& list);

// Replaces accounts.json in `dir` (created with its parents when missing) in one step, through
// a temporary file that is renamed over it. A file there that does not read under the rules, or
// holds more than a read keeps of it, is first kept as accounts.json.bad (and a line goes to
// the poll log, and the panel is told once the write went through), unless that copy holds it
// already; the copy replaces a link at its name. One that exists but cannot be read at all
// (accounts_unreadable_text), or cannot be kept, is left alone and the write refused. Answers
// the error text, empty on success.
std::string accounts_write(const std::filesystem::path& dir, const std::vector<Account>& list);

// Extra accounts are read: true at every start.
std::atomic<bool>& accounts_enabled_flag();

// Held by every read-modify-write of accounts.json, from its read to its write.
std::mutex& accounts_file_lock();

// Sets the account's e-mail and plan (each only when given) and writes the file, unless the
// account is not listed or nothing changes. A failed write is ignored.
void account_identity_update(const std::filesystem::path& data_dir, std::string_view id,
                             const std::optional<std::string>& email,
                             const std::optional<std::string>& plan);

}  // namespace tally
