/*
 * Keeps the record of the usual Claude Code sign-in and turns such records into JSON. The watcher
 * probes once, replaces the shared record under the default-signins lock, stamps it with the
 * monotonic time, and clears its flag however it returns.
 */
#include "readers/claude/claude_signin_watch.h"

#include <chrono>

#include "core/refresh.h"
#include "readers/claude/claude_probes.h"
#include "util/clock.h"
#include "util/flag_clear.h"

namespace tally {

namespace {

constexpr std::chrono::seconds kWatchBudget{20};

}  // namespace

ordered_json opt_string_to_json(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

ordered_json signin_record_json(const std::optional<SigninRecord>& record) {
  if (!record) return nullptr;
  ordered_json out = ordered_json::object();
  out["email"] = opt_string_to_json(record->email);
  out["plan"] = opt_string_to_json(record->plan);
  return out;
}

std::atomic<bool>& default_signin_watch_flag() {
  static std::atomic<bool> watching{false};
  return watching;
}

void claude_signin_watch() {
  FlagClear clear_watching(default_signin_watch_flag());
  auto answer = claude_auth_status_probe(claude_default_pair(), kWatchBudget);
  // Both a missing answer and any status but 0 leave e-mail and plan empty.
  const bool subscription = answer && answer->status == 0;
  SigninRecord record{std::nullopt, std::nullopt, clock()->mono()};
  if (subscription) {
    record.email = answer->email;
    record.plan = answer->plan;
  }
  // The record is stored even when empty, so it counts as checked and its JSON is an object with
  // nulls.
  default_signins_lock()[kSigninClaude] = std::move(record);
  // Only a subscription sign-in starts a pass.
  if (subscription) sources_refresh_spawn();
}

}  // namespace tally
