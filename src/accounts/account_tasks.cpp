#include "accounts/account_tasks.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "accounts/account_status.h"
#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "readers/claude/claude_probes.h"
#include "readers/codex/codex_probe.h"
#include "reports/error_report.h"
#include "reports/scrub.h"
#include "util/clock.h"
#include "util/ending.h"
#include "util/permit.h"

namespace tally {

namespace {

// What one read brought.
struct AccountAnswer {
  std::optional<json> value;
  std::optional<std::string> email;
  std::optional<std::string> plan;
  std::string error;  // set when there is no value
};

EnvPair account_pair(const std::filesystem::path& data_dir, const Account& account) {
  return EnvPair{std::string(account_tool_env_name(account.tool)),
                 account_dir_get(data_dir, account.id).string()};
}

AccountAnswer account_answer_get(const std::filesystem::path& data_dir, const Account& account) {
  AccountAnswer got;
  const EnvPair pair = account_pair(data_dir, account);
  try {
    if (account.tool == AccountTool::codex) {
      CodexProbeResult probe = codex_app_server_probe(pair, /*ask_account=*/true);
      if (!probe.answer) {
        got.error = std::move(probe.error);
        return got;
      }
      got.value = std::move(probe.answer->rate_limits);
      got.email = std::move(probe.answer->email);
      got.plan = std::move(probe.answer->plan);
      return got;
    }
    Outcome outcome;
    {
      PermitHold permit(cli_permit());  // given back before the status map is locked
      outcome = claude_usage_probe(pair);
    }
    if (outcome.value) {
      got.value = std::move(outcome.value);
    } else {
      got.error = std::move(outcome.error);
    }
  } catch (const std::exception& e) {
    got.value.reset();
    got.error = std::string(account_tool_name(account.tool)) + ": " + e.what();
  }
  if (!got.value && got.error.empty()) got.error = "no answer";
  return got;
}

// Clears one of the entry's running flags when the task ends, however it ends, unless the
// task has already done so with its bookkeeping.
class EntryFlagClear {
 public:
  EntryFlagClear(std::string id, bool AccountStatus::*flag) : id_(std::move(id)), flag_(flag) {}
  ~EntryFlagClear() {
    if (done_) return;
    auto status = account_status_lock();
    if (auto it = status->find(id_); it != status->end()) it->second.*flag_ = false;
  }
  EntryFlagClear(const EntryFlagClear&) = delete;
  EntryFlagClear& operator=(const EntryFlagClear&) = delete;
  void done() { done_ = true; }

 private:
  std::string id_;
  bool AccountStatus::*flag_;
  bool done_ = false;
};

void read_failed(const Account& account, const std::string& error, EntryFlagClear& reading) {
  uint32_t fails;
  {
    auto status = account_status_lock();
    AccountStatus& entry = status.map()[account.id];
    fails = entry.fails + 1;
    entry.error = error;
    entry.error_at = clock()->mono();
    entry.fails = fails;
    entry.reading = false;
    reading.done();
  }
  poll_log_append("account " + account.id + "=err fails=" + std::to_string(fails) + " " +
                  text_scrub(error));
  error_report_submit(std::string(account_tool_name(account.tool)) + "-account-read", error, "");
}

// Answers whether a pass should follow.
bool read_succeeded(const Account& account, json value, int64_t at, const std::string& cache_error,
                    EntryFlagClear& reading) {
  bool pass_wanted;
  {
    auto status = account_status_lock();
    AccountStatus& entry = status.map()[account.id];
    pass_wanted = !entry.data || entry.error || account.tool == AccountTool::claude;
    entry.at = static_cast<uint64_t>(std::max<int64_t>(at, 0));
    entry.data = std::move(value);
    entry.error.reset();
    entry.fails = 0;
    entry.signin = 0;
    entry.reading = false;
    reading.done();
  }
  if (!cache_error.empty()) error_report_submit("cache-write", cache_error, "");
  return pass_wanted;
}

// Whether the account the read was started for is still listed (removed, or removed and
// added again, it is not): a read that outlives its account leaves nothing behind.
bool still_listed(const std::filesystem::path& data_dir, const Account& account) {
  for (const Account& a : accounts_read(data_dir)) {
    if (a.id == account.id) return a.added == account.added;
  }
  return false;
}

}  // namespace

void account_usage_read(std::filesystem::path data_dir, Account account) {
  EntryFlagClear reading(account.id, &AccountStatus::reading);
  AccountAnswer got = account_answer_get(data_dir, account);
  // A read that fails once the program's end began was cut by it (util/ending.h): no fault of
  // the account's. It records nothing, and the status keeps what it had.
  if (!got.value && program_ending()) return;
  const int64_t at = now_ms();
  std::string cache_error;
  {
    // Taken turns with the removal of accounts, which deletes the cache under the same lock.
    std::lock_guard lock(accounts_file_lock());
    if (!still_listed(data_dir, account)) {
      reading.done();  // the entry, if any, is a new account's
      return;
    }
    if (got.value) cache_error = cache_write(cache_path_get(data_dir, account.id), at, *got.value);
  }
  if (!got.value) {
    read_failed(account, got.error, reading);
    return;
  }
  const bool pass_wanted = read_succeeded(account, std::move(*got.value), at, cache_error, reading);
  if (got.email || got.plan) account_identity_update(data_dir, account.id, got.email, got.plan);
  if (pass_wanted) sources_refresh_spawn();
}

void account_signin_check(std::filesystem::path data_dir, Account account,
                          std::chrono::milliseconds budget) {
  EntryFlagClear checking(account.id, &AccountStatus::signin_checking);
  // Only Claude Code has a sign-in check; its probe must never run with Codex's folder.
  if (account.tool != AccountTool::claude) return;
  auto answer = claude_auth_status_probe(account_pair(data_dir, account), budget);
  if (!answer) return;
  const bool subscription = answer->status == 0;
  if (subscription) account_identity_update(data_dir, account.id, answer->email, answer->plan);
  bool signed_in_now;
  {
    auto status = account_status_lock();
    AccountStatus& entry = status.map()[account.id];
    const uint8_t old = entry.signin;
    entry.signin = subscription ? 2 : 1;
    signed_in_now = subscription && old != 2 && entry.error == "not signed in";
    if (signed_in_now) {
      entry.fails = 0;
      entry.refresh_wanted = true;
    }
    entry.signin_checking = false;
    checking.done();
  }
  if (!signed_in_now) return;
  poll_log_append("account " + account.id + ": signed in, reading now");
  sources_refresh_spawn();
}

}  // namespace tally
