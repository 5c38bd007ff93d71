// The read of the usual Codex account (the tool's own folder) that the refresh pass starts
// at every pass, and its upkeep of the Codex sign-in record.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "run/default_signins.h"
#include "util/outcome.h"

namespace tally {

// Whether a sign-in record is old enough to ask again at `now` (monotonic): never checked,
// checked over 5 minutes ago without an e-mail, or checked over 30 minutes ago.
bool codex_signin_check_due(const std::optional<SigninRecord>& record,
                            std::chrono::steady_clock::time_point now);

// Asks the app server for the rate limits; also for the account's e-mail and plan when the
// installed hook wants the Codex sign-in (extra accounts are on and accounts.json in
// `data_dir` lists a Codex account) and the record is due. A successful ask replaces the record.
// Answers the rate limits or the probe's error text.
Outcome codex_default_read(const std::filesystem::path& data_dir);

}  // namespace tally
