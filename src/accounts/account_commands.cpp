#include "accounts/account_commands.h"

#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "accounts/account_status.h"
#include "core/app_paths.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "readers/claude/claude_locator.h"
#include "readers/codex/codex_locator.h"
#include "run/child_env.h"
#include "run/child_process.h"
#include "run/console_open.h"
#include "run/default_signins.h"
#include "util/clock.h"
#include "util/files.h"

namespace tally {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoSuchAccount = "no such account";
constexpr const char* kNotOurs = "account folder is not Tallymere's";

std::optional<Account> account_find(const std::vector<Account>& list, std::string_view id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Account& a) { return a.id == id; });
  if (it == list.end()) return std::nullopt;
  return *it;
}

// The accounts a change starts from; nothing, with the refusal, while the file cannot be read:
// the empty list it reads as then is not the accounts it holds.
std::optional<std::vector<Account>> accounts_for_change(const fs::path& data_dir,
                                                        std::string& refusal) {
  AccountsRead read = accounts_file_read(data_dir);
  if (!read.read_error.empty()) {
    refusal = accounts_unreadable_text(read.read_error);
    return std::nullopt;
  }
  return std::move(read.list);
}

std::optional<Account> account_for_change(const fs::path& data_dir, std::string_view id,
                                          std::string& refusal) {
  auto list = accounts_for_change(data_dir, refusal);
  if (!list) return std::nullopt;
  auto account = account_find(*list, id);
  if (!account) refusal = kNoSuchAccount;
  return account;
}

std::optional<std::string> account_tool_exe_find(AccountTool tool) {
  return tool == AccountTool::claude ? claude_exe_find() : codex_exe_find();
}

// The text of a failed file-system call, as the system words it.
std::string io_error_text(const std::error_code& ec) { return ec.message(); }

// ---- accounts_state -----------------------------------------------------------------------

json signed_in_value(const Account& account, const AccountStatus* entry) {
  if (entry == nullptr) return nullptr;
  if (entry->error) {
    const bool signed_out = account.tool == AccountTool::claude
                                ? *entry->error == "not signed in"
                                : signed_out_text_match(*entry->error);
    if (signed_out) return false;
    return nullptr;
  }
  return entry->data ? json(true) : json(nullptr);
}

json email_json(const std::optional<SigninRecord>& record) {
  return record && record->email ? json(*record->email) : json(nullptr);
}

// ---- account_add --------------------------------------------------------------------------

// The first {tool}-N, N from 2 up, that no listed account uses and whose folder is not there.
// A folder there is another account's, whatever the list says (one of a file kept aside, whose
// accounts the list no longer holds, or one an add made before it was killed): a new account
// signing in there would take that account's files, and removing it would delete them. Nothing
// may be at the folder's name, a link or a file included, and a name that cannot be looked at
// counts as taken. Every number taken is listed or has an entry in the accounts folder, so one
// of the first (listed + entries + 1) is free: the search ends there, however many entries the
// folder holds. Nothing, with why, when the accounts folder cannot be listed or none of those
// names can be looked at.
std::optional<std::string> free_id(const fs::path& data_dir, const std::vector<Account>& list,
                                   AccountTool tool, std::string& error) {
  std::error_code ec;
  std::size_t entries = 0;
  for (fs::directory_iterator it(data_dir / "accounts", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++entries;
  }
  if (ec && ec != std::errc::no_such_file_or_directory) {
    error = io_error_text(ec);
    return std::nullopt;
  }
  const std::size_t last =
      std::min<std::size_t>(2 + list.size() + entries, static_cast<std::size_t>(kAccountNumberMax));
  for (std::size_t n = 2; n <= last; ++n) {
    std::string id = std::string(account_tool_name(tool)) + "-" + std::to_string(n);
    if (account_find(list, id)) continue;
    if (fs::symlink_status(account_dir_get(data_dir, id), ec).type() == fs::file_type::not_found) {
      return id;
    }
  }
  error = "no free account folder";
  return std::nullopt;
}

// Opens the tool's sign-in found already in a terminal, pointed at the account's folder.
std::string login_open(const LoginCommand& login, const fs::path& data_dir,
                       const Account& account) {
  auto error = console_command_open(login.program, login.args,
                                    std::make_pair(std::string(account_tool_env_name(account.tool)),
                                                   account_dir_get(data_dir, account.id).string()));
  return error.value_or("");
}

// What an earlier read of an account with the same id left behind must not seed this one.
void account_leftovers_clear(const fs::path& data_dir, const std::string& id) {
  file_remove(cache_path_get(data_dir, id));
  auto status = account_status_lock();
  status->erase(id);
}

// The sign-in opens before the account is listed, under the file's lock: an add whose terminal
// does not start leaves nothing behind, neither an entry nor a folder that would keep its id
// from the next add, and the file is not written. A write of the list that fails after it
// removes the folder while it is still empty; once the tool in the terminal has written into
// it, it stays, and no later add takes its id.
CommandAnswer account_add_run(const fs::path& data_dir, AccountTool tool) {
  LoginCommand login = account_login_command(tool);
  if (!login.error.empty()) return CommandAnswer::failure(login.error);
  Account account;
  account.tool = tool;
  account.added = now_ms();
  {
    std::lock_guard lock(accounts_file_lock());
    std::string refusal;
    auto read = accounts_for_change(data_dir, refusal);
    if (!read) return CommandAnswer::failure(refusal);
    std::vector<Account> list = std::move(*read);
    const auto listed =
        std::count_if(list.begin(), list.end(), [&](const Account& a) { return a.tool == tool; });
    if (listed >= kAccountsMax) return CommandAnswer::failure("too many accounts");
    std::string why_none;
    auto id = free_id(data_dir, list, tool, why_none);
    if (!id) return CommandAnswer::failure(why_none);
    account.id = *id;
    const fs::path folder = account_dir_get(data_dir, account.id);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return CommandAnswer::failure(io_error_text(ec));
    if (std::string error = login_open(login, data_dir, account); !error.empty()) {
      fs::remove(folder, ec);
      return CommandAnswer::failure(error);
    }
    list.push_back(account);
    if (std::string error = accounts_write(data_dir, list); !error.empty()) {
      fs::remove(folder, ec);
      return CommandAnswer::failure(error);
    }
  }
  account_leftovers_clear(data_dir, account.id);
  poll_log_append("account added " + account.id);
  sources_refresh_spawn();
  return CommandAnswer::value(json{{"id", account.id}});
}

// The last add of each tool, so that a second click on "add" does not add a second account.
struct AddRecord {
  fs::path data_dir;
  std::shared_future<CommandAnswer> answer;
  std::chrono::steady_clock::time_point started;
};
std::mutex g_add_mutex;
std::array<std::optional<AddRecord>, 2> g_last_add;  // guarded by g_add_mutex

// ---- account_remove -----------------------------------------------------------------------

// Runs the tool's sign-out for the account's folder; logs when it does not finish in time.
void account_signout(const fs::path& data_dir, const Account& account,
                     std::chrono::milliseconds limit) {
  auto exe = account_tool_exe_find(account.tool);
  if (!exe) return;
  std::vector<std::string> args = account.tool == AccountTool::claude
                                      ? std::vector<std::string>{"auth", "logout"}
                                      : std::vector<std::string>{"logout"};
  ChildCommand command = child_command_new(*exe, std::move(args));
  child_env_sanitize(command, std::nullopt);
  command.env_set(std::string(account_tool_env_name(account.tool)),
                  account_dir_get(data_dir, account.id).string());
  command.cwd = child_temp_dir();
  command.in = platform::Stdio::null;
  command.out = platform::Stdio::null;
  command.err = platform::Stdio::null;
  const platform::Deadline deadline = child_deadline_new(limit);
  platform::SpawnResult started = child_command_spawn(command);
  platform::WaitOutcome outcome = platform::WaitOutcome::failed;
  if (started.error == 0) outcome = started.child.collect(deadline).outcome;
  // A sign-out the program's end cut is no failure of the tool's.
  if (outcome != platform::WaitOutcome::finished && outcome != platform::WaitOutcome::ended) {
    poll_log_append("account " + account.id + ": sign-out did not finish");
  }
}

// Deletes the account's folder when it is one of ours: a real folder (not a link) whose
// resolved parent is the resolved accounts folder and whose name is the id. Links inside it
// are removed, never followed. Answers the error text, empty when done or nothing was there.
std::string account_dir_remove(const fs::path& data_dir, const std::string& id) {
  const fs::path folder = account_dir_get(data_dir, id);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(st))
    return ec && ec != std::errc::no_such_file_or_directory ? io_error_text(ec) : std::string();
  if (fs::is_symlink(st) || !fs::is_directory(st)) return kNotOurs;
  const fs::path accounts = fs::canonical(data_dir / "accounts", ec);
  if (ec) return io_error_text(ec);
  const fs::path resolved = fs::canonical(folder, ec);
  if (ec) return io_error_text(ec);
  if (resolved.parent_path() != accounts || resolved.filename() != id) return kNotOurs;
  // A tool the account's last task started may still be writing its files while the walk
  // runs: a file that vanishes or a folder that fills again under it means another walk.
  for (int attempt = 0;; ++attempt) {
    ec.clear();
    fs::remove_all(resolved, ec);
    const bool raced =
        ec == std::errc::directory_not_empty || ec == std::errc::no_such_file_or_directory;
    if (!ec || !raced || attempt == 9) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ec) return io_error_text(ec);
  return {};
}

// Waits, at most `limit`, until no read or sign-in check of the account runs, so its tool is
// not writing into the folder about to be deleted.
void account_tasks_wait(const std::string& id, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      auto status = account_status_lock();
      const AccountStatus* entry = account_status_find(status.map(), id);
      if (!entry || (!entry->reading && !entry->signin_checking)) return;
    }
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

LoginCommand account_login_command(AccountTool tool) {
  LoginCommand out;
  auto exe = account_tool_exe_find(tool);
  if (!exe) {
    out.error =
        tool == AccountTool::claude ? "Claude Code is not installed" : "Codex is not installed";
    return out;
  }
  out.program = *exe;
  out.args = tool == AccountTool::claude ? std::vector<std::string>{"auth", "login", "--claudeai"}
                                         : std::vector<std::string>{"login"};
  return out;
}

std::string account_login_open(const fs::path& data_dir, const Account& account) {
  LoginCommand login = account_login_command(account.tool);
  if (!login.error.empty()) return login.error;
  return login_open(login, data_dir, account);
}

json accounts_state(const fs::path& data_dir) {
  const AccountsRead read = accounts_file_read(data_dir);
  const std::vector<Account>& list = read.list;
  json items = json::array();
  {
    auto status = account_status_lock();
    for (const Account& a : list) {
      const AccountStatus* entry = account_status_find(status.map(), a.id);
      items.push_back(json{{"email", a.email ? json(*a.email) : json(nullptr)},
                           {"id", a.id},
                           {"plan", a.plan ? json(*a.plan) : json(nullptr)},
                           {"signedIn", signed_in_value(a, entry)},
                           {"tool", account_tool_name(a.tool)}});
    }
  }
  DefaultSignins records = default_signins_lock().records();
  json out = json::object();
  out["defaults"] = json{{"claude", email_json(records[kSigninClaude])},
                         {"codex", email_json(records[kSigninCodex])}};
  out["installed"] = json{{"claude", claude_exe_find().has_value()}, {"codex", codex_installed()}};
  out["list"] = std::move(items);
  out["max"] = kAccountsMax;
  out["unreadable"] = read.read_error.empty() ? json(nullptr) : json(read.read_error);
  return out;
}

CommandAnswer account_add(const fs::path& data_dir, std::string_view tool_text) {
  auto tool = tool_name_match(tool_text);
  if (!tool) return CommandAnswer::failure("unknown tool");
  std::promise<CommandAnswer> promise;
  std::optional<std::shared_future<CommandAnswer>> earlier;
  {
    std::lock_guard lock(g_add_mutex);
    auto& last = g_last_add[static_cast<std::size_t>(*tool)];
    const auto now = clock()->mono();
    if (last && last->data_dir == data_dir && now >= last->started &&
        now - last->started < kAccountAddRepeat) {
      earlier = last->answer;
    } else {
      last = AddRecord{data_dir, promise.get_future().share(), now};
    }
  }
  if (earlier) return earlier->get();
  CommandAnswer answer = CommandAnswer::failure("account could not be added");
  try {
    answer = account_add_run(data_dir, *tool);
  } catch (const std::exception& e) {
    answer = CommandAnswer::failure(e.what());
  }
  promise.set_value(answer);
  return answer;
}

CommandAnswer account_login(const fs::path& data_dir, std::string_view id) {
  std::string refusal;
  auto account = account_for_change(data_dir, id, refusal);
  if (!account) return CommandAnswer::failure(refusal);
  {
    auto status = account_status_lock();
    if (auto it = status->find(account->id); it != status->end()) it->second.signin = 1;
  }
  if (std::string error = account_login_open(data_dir, *account); !error.empty()) {
    return CommandAnswer::failure(error);
  }
  return CommandAnswer::null();
}

CommandAnswer account_remove(const fs::path& data_dir, std::string_view id,
                             std::chrono::milliseconds signout_limit) {
  std::string refusal;
  auto account = account_for_change(data_dir, id, refusal);
  if (!account) return CommandAnswer::failure(refusal);
  account_signout(data_dir, *account, signout_limit);
  account_tasks_wait(account->id, std::chrono::seconds(5));
  if (!account_id_parse(account->id)) return CommandAnswer::failure(kNoSuchAccount);
  {
    std::lock_guard lock(accounts_file_lock());
    auto read = accounts_for_change(data_dir, refusal);
    if (!read) return CommandAnswer::failure(refusal);
    std::vector<Account> list = std::move(*read);
    const auto size = list.size();
    std::erase_if(list, [&](const Account& a) { return a.id == account->id; });
    if (list.size() == size) return CommandAnswer::failure(kNoSuchAccount);
    if (std::string error = account_dir_remove(data_dir, account->id); !error.empty()) {
      return CommandAnswer::failure(error);
    }
    if (std::string error = accounts_write(data_dir, list); !error.empty()) {
      return CommandAnswer::failure(error);
    }
    // Under the lock, so a read of the account that ends now finds it gone or its cache
    // written before this removes it.
    file_remove(cache_path_get(data_dir, account->id));
  }
  {
    auto status = account_status_lock();
    status->erase(account->id);
  }
  poll_log_append("account removed " + account->id);
  sources_refresh_spawn();
  return CommandAnswer::null();
}

void account_commands_install() {
  command_body_set("accounts_state", [](const CommandArgs&) {
    return CommandAnswer::value(accounts_state(data_dir_get()));
  });
  command_body_set("account_add", [](const CommandArgs& a) {
    return account_add(data_dir_get(), a.text("tool"));
  });
  command_body_set("account_login", [](const CommandArgs& a) {
    return account_login(data_dir_get(), a.text("id"));
  });
  command_body_set("account_remove", [](const CommandArgs& a) {
    return account_remove(data_dir_get(), a.text("id"));
  });
}

}  // namespace tally
