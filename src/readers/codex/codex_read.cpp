/*
 * Reads the rate limits of the default Codex account and uses the shared sign-in record to decide
 * whether the same probe should also fetch the e-mail and plan.
 */
#include "readers/codex/codex_read.h"

#include <utility>

#include "readers/codex/codex_probe.h"
#include "util/clock.h"

namespace tally {

namespace {

constexpr std::chrono::seconds kRecheckWithoutEmail{300};
constexpr std::chrono::seconds kRecheck{1800};

}  // namespace

bool codex_signin_check_due(const std::optional<SigninRecord>& record,
                            std::chrono::steady_clock::time_point now) {
  if (!record) return true;
  const auto age = now - record->checked_at;
  // Example: a record without an e-mail checked 301 seconds ago is due; one with an e-mail stays
  // fresh until it is past 1800 seconds.
  return (!record->email && age > kRecheckWithoutEmail) || age > kRecheck;
}

Outcome codex_default_read(const std::filesystem::path& data_dir) {
  bool ask = false;
  if (signin_wanted(kSigninCodex, data_dir)) {
    const auto now = clock()->mono();
    auto records = default_signins_lock();
    ask = codex_signin_check_due(records[kSigninCodex], now);
  }
  // The records lock is already released here, since the probe can run until its deadline; the
  // record is written under a second lock afterwards.
  CodexProbeResult probe = codex_app_server_probe(EnvPair{"CODEX_HOME", std::nullopt}, ask);
  if (!probe.answer) return Outcome::failure(std::move(probe.error));
  if (ask) {
    const auto now = clock()->mono();
    auto records = default_signins_lock();
    // A missing e-mail or plan is stored with the new time as well, so the shorter recheck applies
    // next.
    records[kSigninCodex] = SigninRecord{probe.answer->email, probe.answer->plan, now};
  }
  return Outcome::answer(std::move(probe.answer->rate_limits));
}

}  // namespace tally
