// Whether a start target can be started now: the offer and sign-in rules of the three tools
// and of each extra account, and the preparation of account runs. Start now, the Auto-Starter
// and its state command share them. Every call looks afresh: programs, cache files, settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_status.h"
#include "accounts/accounts_file.h"
#include "core/settings.h"
#include "start/wake_targets.h"
#include "util/json.h"

namespace tally {

struct WakeOffers {
  bool claude = false;
  bool codex = false;
  bool antigravity = false;
};

// The offers plus who is signed out; for each tool never offered and signed out at once.
struct WakeSigninState {
  WakeOffers offers;
  bool claude_signed_out = false;
  bool codex_signed_out = false;
};

struct AccountWakeEntry {
  std::string id;
  bool offered = false;
  bool signed_out = false;
  bool operator==(const AccountWakeEntry&) const = default;
};

WakeOffers wake_offers_get(const std::filesystem::path& data_dir, const Settings& settings);
WakeSigninState wake_signin_state(const std::filesystem::path& data_dir, const Settings& settings);

// The stored extra accounts' entries in file order; empty while extra accounts are off.
std::vector<AccountWakeEntry> wake_accounts_list(const std::filesystem::path& data_dir,
                                                 const Settings& settings);

// Whether the account's tool program is there, as account_wake_entry needs it.
struct WakeToolsFound {
  bool claude = false;
  bool codex = false;
};
std::optional<AccountWakeEntry> account_wake_entry(const AccountStatusMap& status,
                                                   const Settings& settings, const Account& account,
                                                   const WakeToolsFound& found);

// The "data" member of a cache file in the data folder, or nothing.
std::optional<json> cache_data_read(const std::filesystem::path& data_dir, std::string_view name);

// Whether a Codex reading holds a 5-hour window: rateLimits.primary or .secondary with a
// windowDurationMins that is the integer 300.
bool codex_five_hour_window(const json& data);

// The user agreed to Antigravity starts: autoStart.agyConsent is true.
bool wake_agy_consent(const Settings& settings);

// A run for each offered account request whose account is stored and whose program is found.
std::vector<AccountRun> wake_accounts_prepare(const std::filesystem::path& data_dir,
                                              const Settings& settings,
                                              const std::vector<WakeKey>& requests);

}  // namespace tally
