/*
 * Decides which tools and extra accounts the starters may start, and which of them are signed out.
 * It works from the settings' visibility, whether each program is found, the last read errors and
 * the cached readings on disk. wake_offers_get and wake_signin_state cover the plain Claude Code,
 * Codex and Antigravity targets. wake_accounts_list builds an entry for each extra account from
 * the shared status map, and wake_accounts_prepare turns requested keys into runs carrying the
 * account's program, environment name and directory.
 */
#include "start/start_offers.h"

#include <mutex>

#include "accounts/accounts_file.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "readers/antigravity/antigravity_locator.h"
#include "readers/claude/claude_locator.h"
#include "readers/codex/codex_locator.h"
#include "util/files.h"
#include "util/json_access.h"

namespace tally {

namespace {

constexpr const char* kNotSignedIn = "not signed in";

bool visible(const Settings& settings, std::string_view source) {
  // Any visibility other than hide counts as visible.
  return settings.visibility(source) != Visibility::hide;
}

std::optional<std::string> claude_read_error() {
  auto& state = claude_state();
  std::lock_guard lock(state.error_mutex);
  return state.error;
}

bool claude_reading_held() {
  auto& state = claude_state();
  std::lock_guard lock(state.cache_mutex);
  return state.cache.has_value();
}

// The last error of the Codex read, as the refresh cycle keeps it (a store with no new
// result of this pass only reads it).
std::optional<std::string> codex_read_error() {
  const std::array<std::optional<Outcome>, kSourceCount> no_results{};
  return local_read_store(no_results, kCodex).error;
}

bool codex_signed_out_error() {
  const auto error = codex_read_error();
  return error && signed_out_text_match(*error);
}

}  // namespace

std::optional<json> cache_data_read(const std::filesystem::path& data_dir, std::string_view name) {
  auto bytes = file_read(data_dir / name);
  if (!bytes) return std::nullopt;
  // Byte-order marks are stripped before parsing; a missing file, unparsable text, a non-object or
  // a missing "data" member all give nothing.
  auto parsed = json_parse(strip_boms(*bytes));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto it = parsed->find("data");
  if (it == parsed->end()) return std::nullopt;
  return *it;
}

bool codex_five_hour_window(const json& data) {
  for (const char* window : {"primary", "secondary"}) {
    // The primary or the secondary window qualifies with exactly 300 minutes; a reading with no
    // such window is not offered.
    const json* mins = at(data, {"rateLimits", window, "windowDurationMins"});
    // A float 300.0 is no window length the tool writes.
    if (mins != nullptr && mins->is_number_integer() && *mins == 300) return true;
  }
  return false;
}

bool wake_agy_consent(const Settings& settings) {
  const json* consent = at(settings.value(), {"autoStart", "agyConsent"});
  // Only a stored boolean true counts; a missing key or a string "true" does not.
  return consent != nullptr && consent->is_boolean() && consent->get<bool>();
}

WakeOffers wake_offers_get(const std::filesystem::path& data_dir, const Settings& settings) {
  WakeOffers offers;
  // An absent Claude error compares unequal to "not signed in" and so passes; Claude Code also
  // needs a reading held in memory or one in last-claude.json.
  offers.claude = visible(settings, "claude") && claude_exe_find().has_value() &&
                  claude_read_error() != kNotSignedIn &&
                  (claude_reading_held() || cache_data_read(data_dir, "last-claude.json"));
  if (visible(settings, "codex") && codex_installed() && !codex_signed_out_error()) {
    const auto data = cache_data_read(data_dir, "last-codex.json");
    // Codex is offered only when its cached reading shows a 300-minute window; a hidden, missing
    // or signed-out Codex leaves offers.codex untouched.
    offers.codex = data && codex_five_hour_window(*data);
  }
  offers.antigravity = visible(settings, "antigravity") && agy_exe_find().has_value();
  return offers;
}

WakeSigninState wake_signin_state(const std::filesystem::path& data_dir, const Settings& settings) {
  WakeSigninState state;
  state.offers = wake_offers_get(data_dir, settings);
  // Signed out needs the exact "not signed in" text for Claude but only a signed-out text match
  // for Codex, and either way the program must be found.
  state.claude_signed_out = visible(settings, "claude") && claude_read_error() == kNotSignedIn &&
                            claude_exe_find().has_value();
  state.codex_signed_out =
      visible(settings, "codex") && codex_signed_out_error() && codex_installed();
  return state;
}

std::optional<AccountWakeEntry> account_wake_entry(const AccountStatusMap& status,
                                                   const Settings& settings, const Account& account,
                                                   const WakeToolsFound& found) {
  const AccountStatus* entry = account_status_find(status, account.id);
  const std::optional<std::string> error = entry != nullptr ? entry->error : std::nullopt;
  const json* data = entry != nullptr && entry->data ? &*entry->data : nullptr;
  AccountWakeEntry out{account.id};
  // A hidden tool drops the account from the list, while a tool whose program is missing keeps it
  // listed with only its id set.
  if (account.tool == AccountTool::codex) {
    if (!visible(settings, "codex")) return std::nullopt;
    if (!found.codex) return out;
    if (error && signed_out_text_match(*error)) {
      out.signed_out = true;
      return out;
    }
    out.offered = data != nullptr && codex_five_hour_window(*data);
    return out;
  }
  // Any tool other than codex follows the Claude rules below.
  if (!visible(settings, "claude")) return std::nullopt;
  if (!found.claude) return out;
  out.signed_out = error == kNotSignedIn;
  out.offered = !out.signed_out && data != nullptr;
  return out;
}

std::vector<AccountWakeEntry> wake_accounts_list(const std::filesystem::path& data_dir,
                                                 const Settings& settings) {
  std::vector<AccountWakeEntry> out;
  if (!accounts_enabled_flag().load()) return out;
  const std::vector<Account> accounts = accounts_read(data_dir);
  if (accounts.empty()) return out;
  // The programs are looked for before the status map is locked: the lock is held only to
  // copy out.
  WakeToolsFound found;
  for (const auto& a : accounts) {
    if (a.tool == AccountTool::claude) found.claude = true;
    if (a.tool == AccountTool::codex) found.codex = true;
  }
  // Each program is looked for only when some account uses that tool.
  found.claude = found.claude && claude_exe_find().has_value();
  found.codex = found.codex && codex_installed();
  auto status = account_status_lock();
  for (const auto& a : accounts) {
    if (auto entry = account_wake_entry(status.map(), settings, a, found)) {
      out.push_back(std::move(*entry));
    }
  }
  return out;
}

std::vector<AccountRun> wake_accounts_prepare(const std::filesystem::path& data_dir,
                                              const Settings& settings,
                                              const std::vector<WakeKey>& requests) {
  std::vector<AccountRun> runs;
  if (requests.empty()) return runs;
  const auto entries = wake_accounts_list(data_dir, settings);
  // For duplicate ids the last matching account and entry win, because the loops do not stop at
  // the first match.
  const auto accounts = accounts_read(data_dir);
  for (const WakeKey& request : requests) {
    const Account* account = nullptr;
    for (const auto& a : accounts) {
      if (a.id == request.account) account = &a;
    }
    if (account == nullptr) continue;
    const AccountWakeEntry* entry = nullptr;
    for (const auto& e : entries) {
      if (e.id == request.account) entry = &e;
    }
    // A request is skipped when its account is gone, is not offered or has no program found, so
    // there may be fewer runs than requests.
    if (entry == nullptr || !entry->offered) continue;
    const auto program = account->tool == AccountTool::codex ? codex_exe_find() : claude_exe_find();
    if (!program) continue;
    runs.push_back(AccountRun{account->id, *program,
                              std::string(account_tool_env_name(account->tool)),
                              account_dir_get(data_dir, account->id).string()});
  }
  return runs;
}

}  // namespace tally
