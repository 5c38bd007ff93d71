/*
 * The refresh pass's step for extra accounts. It reads accounts.json, then, holding the status
 * map, drops entries of accounts no longer listed, fills each new entry once from its cached
 * answer, decides per account whether a usage read or a sign-in check starts, and adds every shown
 * account to the pass's snapshot. The tasks are posted only after the lock is given back; the
 * flags the walk set are cleared by the tasks, or here when posting fails. When Claude Code
 * accounts are shown, the usual sign-in is checked again if its record is stale, and both default
 * sign-in records join the snapshot.
 */
#include "accounts/accounts_step.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/account_status.h"
#include "accounts/account_tasks.h"
#include "accounts/accounts_file.h"
#include "core/freshness.h"
#include "core/refresh.h"
#include "core/refresh_pass.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "core/task_boundary.h"
#include "readers/claude/claude_locator.h"
#include "readers/claude/claude_signin_watch.h"
#include "run/default_signins.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/flag_clear.h"
#include "util/saturate.h"

namespace tally {

namespace {

// The usual Claude Code sign-in is checked again after this long.
constexpr std::chrono::seconds kDefaultRecheck{1800};

// A task decided under the status lock and started after it; `read` picks account_usage_read over
// account_signin_check.
struct TaskStart {
  Account account;
  bool read = false;  // else a sign-in check
};

// The account's last answer from last-<id>.json: an object with an integer `at` and `data`.
void status_seed(AccountStatus& entry, const std::filesystem::path& data_dir,
                 const std::string& id) {
  auto bytes = file_read(cache_path_get(data_dir, id));
  if (!bytes) return;
  auto parsed = json_parse(*bytes);
  // A missing or unparsable cache, or one without `data` or an integer `at`, leaves the entry
  // empty, so the first read fills it.
  if (!parsed || !parsed->is_object() || !parsed->contains("data")) return;
  auto at = json_int64((*parsed)["at"]);
  if (!at) return;
  entry.at = static_cast<uint64_t>(*at);
  entry.data = (*parsed)["data"];
}

bool claude_read_due(const AccountStatus& entry, int64_t now, MonoTime mono_now) {
  if (entry.refresh_wanted) return true;
  // With no answer the age is `now` itself, counted from the epoch, larger than any interval.
  const int64_t age = entry.data ? sat_sub(now, static_cast<int64_t>(entry.at)) : now;
  std::optional<std::chrono::nanoseconds> since;
  if (entry.error_at) since = mono_now - *entry.error_at;
  return read_due_check(age, since, entry.fails, usage_interval_ms(entry.data));
}

bool signin_check_wanted(const Account& account, const AccountStatus& entry) {
  // Codex accounts never get a check, and no check starts beside a running read or check of the
  // same account.
  if (account.tool != AccountTool::claude || entry.reading || entry.signin_checking) return false;
  return entry.error == "not signed in" || (!account.email && entry.data && entry.signin != 2);
}

ordered_json account_snapshot(const Account& account, const AccountStatus& entry, int64_t now) {
  ordered_json out = ordered_json::object();
  out["id"] = account.id;
  out["tool"] = account_tool_name(account.tool);
  if (account.email) out["email"] = *account.email;
  if (account.plan) out["plan"] = *account.plan;
  std::optional<int64_t> age;
  // Whole seconds, floored at 0 so a cached time ahead of the clock shows 0: now 10500, at 4000
  // gives 6.
  if (entry.data) age = std::max<int64_t>(0, sat_sub(now, static_cast<int64_t>(entry.at)) / 1000);
  if (entry.data) {
    json data = *entry.data;
    // Only the copy gets `ageSeconds`; the status entry keeps the answer as read.
    if (account.tool == AccountTool::claude && data.is_object()) data["ageSeconds"] = *age;
    out["data"] = ordered_json(data);
  } else {
    out["data"] = nullptr;
  }
  out["error"] = opt_string_to_json(entry.error);
  out["ageS"] = age ? ordered_json(*age) : ordered_json(nullptr);
  return out;
}

// Walks the list with the status map held: decides the tasks and builds the entries.
std::vector<TaskStart> accounts_walk(RefreshPass& pass, const std::vector<Account>& list) {
  std::vector<TaskStart> starts;
  const auto mono_now = clock()->mono();
  auto status = account_status_lock();
  AccountStatusMap& map = status.map();
  // Entries of removed accounts go here; those of a hidden tool stay, but get no task or snapshot
  // below.
  std::erase_if(map, [&](const auto& item) {
    return std::none_of(list.begin(), list.end(),
                        [&](const Account& a) { return a.id == item.first; });
  });
  for (const Account& account : list) {
    if (pass.hidden(account.tool == AccountTool::claude ? kClaude : kCodex)) continue;
    AccountStatus& entry = map[account.id];
    if (!entry.seeded) {
      entry.seeded = true;
      status_seed(entry, pass.data_dir, account.id);
    }
    // A Codex account is read at every pass it is not already being read; a Claude Code account
    // only when due or asked for.
    const bool want_read =
        account.tool == AccountTool::codex || claude_read_due(entry, pass.now, mono_now);
    if (want_read && !entry.reading) {
      entry.reading = true;
      // A wanted refresh is used up only when its read really starts; a read already running keeps
      // it for the next pass.
      entry.refresh_wanted = false;
      starts.push_back({account, true});
    } else if (signin_check_wanted(account, entry)) {
      entry.signin_checking = true;
      starts.push_back({account, false});
    }
    pass.snap.accounts.push_back(account_snapshot(account, entry, pass.now));
  }
  return starts;
}

// Starts the tasks; a task that cannot be started gives its flag back.
void tasks_start(const std::filesystem::path& data_dir, const std::vector<TaskStart>& starts) {
  for (const TaskStart& start : starts) {
    bool started = task_run_logged("account", [&] {
      if (start.read) {
        worker_pool().post([dir = data_dir, a = start.account] { account_usage_read(dir, a); });
      } else {
        worker_pool().post([dir = data_dir, a = start.account] { account_signin_check(dir, a); });
      }
    });
    // A task that was never posted would leave its flag set for good, and no later pass would
    // start that account's task again.
    if (started) continue;
    auto status = account_status_lock();
    if (auto it = status->find(start.account.id); it != status->end()) {
      (start.read ? it->second.reading : it->second.signin_checking) = false;
    }
  }
}

// Checks the usual Claude Code sign-in again when its record is old or missing.
void default_claude_watch(MonoTime mono_now) {
  std::optional<SigninRecord> record = default_signins_lock()[kSigninClaude];
  // A record checked within the last 30 minutes is left alone.
  if (record && mono_now - record->checked_at <= kDefaultRecheck) return;
  if (!claude_exe_find()) return;
  // The exchange lets only one watch be started at a time; the FlagClear gives the flag back
  // unless the post went through and hand_over ran.
  if (default_signin_watch_flag().exchange(true)) return;
  FlagClear clear_unless_started(default_signin_watch_flag());
  task_run_logged("claude signin watch", [&] {
    worker_pool().post([] { claude_signin_watch(); });
    clear_unless_started.hand_over();
  });
}

}  // namespace

void accounts_pass_step(RefreshPass& pass) {
  if (!accounts_enabled_flag().load() || pass.data_dir.empty()) return;
  const std::vector<Account> list = accounts_read(pass.data_dir);
  if (list.empty()) return;
  tasks_start(pass.data_dir, accounts_walk(pass, list));
  // All accounts hidden: no default sign-in records either.
  if (pass.snap.accounts.empty()) return;

  bool any_claude = false;
  bool any_codex = false;
  for (const auto& shown : pass.snap.accounts) {
    (shown["tool"] == "claude" ? any_claude : any_codex) = true;
  }
  if (any_claude) default_claude_watch(clock()->mono());
  DefaultSignins records = default_signins_lock().records();
  ordered_json defaults = ordered_json::object();
  // A tool with no shown account gets null, not its record.
  defaults["claude"] = any_claude ? signin_record_json(records[kSigninClaude]) : nullptr;
  defaults["codex"] = any_codex ? signin_record_json(records[kSigninCodex]) : nullptr;
  pass.snap.accountDefault = std::move(defaults);
}

void accounts_pass_install() {
  accounts_hooks_set({accounts_pass_step, account_status_refresh_all});
  // The Codex sign-in predicate answers true only while accounts are enabled and the file lists at
  // least one Codex account.
  signin_wanted_set(kSigninCodex, [](const std::filesystem::path& data_dir) {
    if (!accounts_enabled_flag().load()) return false;
    const auto list = accounts_read(data_dir);
    return std::any_of(list.begin(), list.end(),
                       [](const Account& a) { return a.tool == AccountTool::codex; });
  });
}

}  // namespace tally
