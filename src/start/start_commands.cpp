/*
 * Serves the Start now commands. A text naming either a plain target or a target@account key is
 * checked against what is offered, then run synchronously through wake_targets_run. A per-target
 * bit in g_busy and a per-key entry in g_running, each held by a scope guard, make a second
 * concurrent start of the same thing answer "busy". When the program is ending, a run's results
 * are dropped with an exception. Otherwise the results are logged, failures without a known cause
 * are reported, a refresh is spawned, and the first result becomes the answer.
 */
#include "start/start_commands.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/command_registry.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "readers/antigravity/antigravity_locator.h"
#include "readers/claude/claude_locator.h"
#include "readers/codex/codex_locator.h"
#include "reports/error_report.h"
#include "start/autostart_state_command.h"
#include "start/start_offers.h"
#include "util/ending.h"

namespace tally {

namespace {

// Bit 1 << code of each plain target whose start_now run is under way.
std::atomic<uint8_t> g_busy{0};

// "<target>@<account id>" of each account start_now run under way.
std::mutex g_running_mutex;
std::vector<std::string> g_running;  // guarded by g_running_mutex

// Holds a plain target's busy bit from a successful claim to the end of the scope.
class BusyBit {
 public:
  explicit BusyBit(WakeTarget target) : bit_(wake_target_bit(target)) {
    // fetch_or returns the bits as they were before the OR, so the claim succeeds only when this
    // target's bit was clear; an unclaimed guard leaves the bit alone on destruction.
    claimed_ = (g_busy.fetch_or(bit_) & bit_) == 0;
  }
  ~BusyBit() {
    if (claimed_) g_busy.fetch_and(static_cast<uint8_t>(~bit_));
  }
  BusyBit(const BusyBit&) = delete;
  BusyBit& operator=(const BusyBit&) = delete;
  bool claimed() const { return claimed_; }

 private:
  uint8_t bit_;
  bool claimed_ = false;
};

// Holds an account target's running key from a successful claim to the end of the scope.
class RunningKey {
 public:
  explicit RunningKey(std::string key) : key_(std::move(key)) {
    std::lock_guard lock(g_running_mutex);
    // A key already present means a run for the same target and account is under way, and the
    // guard then stays unclaimed.
    if (std::find(g_running.begin(), g_running.end(), key_) != g_running.end()) return;
    g_running.push_back(key_);
    claimed_ = true;
  }
  ~RunningKey() {
    if (!claimed_) return;
    std::lock_guard lock(g_running_mutex);
    std::erase(g_running, key_);
  }
  RunningKey(const RunningKey&) = delete;
  RunningKey& operator=(const RunningKey&) = delete;
  bool claimed() const { return claimed_; }

 private:
  std::string key_;
  bool claimed_ = false;
};

json outcome_only(std::string_view word) { return json{{"outcome", std::string(word)}}; }

json answer_of(const std::vector<TargetResult>& results) {
  // An empty result list answers notReady; otherwise only the first result is described, with null
  // for each absent code, model or reason.
  if (results.empty()) return outcome_only(wake_outcome_text(WakeOutcome::notReady));
  const TargetResult& r = results.front();
  return json{
      {"code", r.code ? json(*r.code) : json(nullptr)},
      {"model", r.model ? json(*r.model) : json(nullptr)},
      {"outcome", wake_outcome_json(r.outcome)},
      {"reason", r.reason ? wake_reason_json(*r.reason) : json(nullptr)},
  };
}

// Runs the program's end cut (util/ending.h) went no way of their own: their results are not
// recorded, nor reported, and the call is answered that the program is ending.
void results_kept_check() {
  if (program_ending()) throw std::runtime_error(kProgramEnding);
}

// Reports the failures that have no known cause: not signed out, out of quota or offline.
void failures_report(const std::vector<TargetResult>& results, std::string_view label) {
  for (const TargetResult& r : results) {
    const bool failed = r.outcome == WakeOutcome::exit || r.outcome == WakeOutcome::timeout ||
                        r.outcome == WakeOutcome::noStart;
    // Only exit, timeout and noStart count, and of those only results with no reason or with
    // modelUnsupported. The message holds the label, the outcome text, the code or "-", the reason
    // or "-", and retried=true when a model was recorded.
    if (!failed || (r.reason && *r.reason != WakeReason::modelUnsupported)) continue;
    std::string message(label);
    message += " ";
    message += wake_outcome_text(r.outcome);
    message += " code=" + (r.code ? std::to_string(*r.code) : std::string("-"));
    message += " reason=" + (r.reason ? std::string(wake_reason_text(*r.reason)) : "-");
    message += r.model ? " retried=true" : " retried=false";
    error_report_submit("start-now", message, "", std::nullopt);
  }
}

json account_start(std::string_view text, const WakeKey& key) {
  const auto data_dir = data_dir_get();
  const Settings settings = Settings::read(data_dir);
  const std::string key_text = wake_key_text(key);
  const auto entries = wake_accounts_list(data_dir, settings);
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const AccountWakeEntry& e) { return e.id == key.account; });
  // An id missing from the list answers notReady; a listed account that is not offered answers
  // signedOut or notReady by its signed_out flag.
  if (entry == entries.end()) return outcome_only("notReady");
  if (!entry->offered) return outcome_only(entry->signed_out ? "signedOut" : "notReady");

  std::vector<TargetResult> results;
  {
    RunningKey running(key_text);
    if (!running.claimed()) return outcome_only("busy");
    WakePlan plan;
    plan.accounts = wake_accounts_prepare(data_dir, settings, {key});
    results = wake_targets_run(0, {key}, plan);
  }
  // The running key is released at the closing brace above, before this check, so a throw here
  // cannot leave the key held.
  results_kept_check();
  poll_log_append("start-now " + std::string(text) + " results=" + wake_results_json(results));
  failures_report(results, std::string(wake_target_word(key.target)) + "-account");
  {
    // Only this account's status is marked for refresh, and only while the status lock is held,
    // before the refresh is spawned.
    auto status = account_status_lock();
    if (auto it = status.map().find(key.account); it != status.map().end()) {
      it->second.refresh_wanted = true;
    }
  }
  sources_refresh_spawn();
  return answer_of(results);
}

// The refusal word of a plain target, or nothing when it may start.
std::optional<std::string_view> refusal(WakeTarget target, const WakeSigninState& state,
                                        bool consent) {
  switch (target) {
    case WakeTarget::antigravityGemini:
    case WakeTarget::antigravityClaude:
      // Antigravity needs both the program and the stored consent, and a missing program is
      // reported before missing consent.
      if (!state.offers.antigravity) return "notReady";
      if (!consent) return "needsConsent";
      return std::nullopt;
    case WakeTarget::claudeCode:
      if (state.offers.claude) return std::nullopt;
      return state.claude_signed_out ? "signedOut" : "notReady";
    case WakeTarget::codex:
      if (state.offers.codex) return std::nullopt;
      return state.codex_signed_out ? "signedOut" : "notReady";
  }
  // Reached only for a value outside the listed targets.
  return "notReady";
}

WakePlan plan_for(WakeTarget target) {
  WakePlan plan;
  switch (target) {
    case WakeTarget::claudeCode:
      plan.claude = claude_exe_find();
      break;
    case WakeTarget::codex:
      plan.codex = codex_exe_find();
      break;
    case WakeTarget::antigravityGemini:
    case WakeTarget::antigravityClaude:
      plan.agy = agy_exe_find();
      break;
  }
  return plan;
}

const char* state_word(bool offered, bool signed_out) {
  if (offered) return "ready";
  return signed_out ? "signedOut" : "no";
}

}  // namespace

json start_now(std::string_view text) {
  if (refresh_flags().demo.load()) return outcome_only("notReady");
  // A target@account key is tried first; when it parses, the account path gives the answer.
  if (auto key = wake_key_parse(text)) return account_start(text, *key);
  const auto target = wake_target_parse(text);
  if (!target) return outcome_only("notReady");

  const auto data_dir = data_dir_get();
  const Settings settings = Settings::read(data_dir);
  // A refusal is logged and answered without touching the busy bits.
  if (auto word =
          refusal(*target, wake_signin_state(data_dir, settings), wake_agy_consent(settings))) {
    poll_log_append("start-now " + std::string(text) + " refused=" + std::string(*word));
    return outcome_only(*word);
  }

  std::vector<TargetResult> results;
  {
    BusyBit busy(*target);
    if (!busy.claimed()) return outcome_only("busy");
    results = wake_targets_run(wake_target_bit(*target), {}, plan_for(*target));
  }
  results_kept_check();
  poll_log_append("start-now " + std::string(text) + " results=" + wake_results_json(results));
  failures_report(results, wake_target_word(*target));
  // Only a Claude Code start sets claude_state().force before the refresh.
  if (*target == WakeTarget::claudeCode) claude_state().force = true;
  sources_refresh_spawn();
  return answer_of(results);
}

json start_now_state() {
  const auto data_dir = data_dir_get();
  const Settings settings = Settings::read(data_dir);
  WakeSigninState state;
  std::vector<AccountWakeEntry> entries;
  // In demo mode the state stays default-constructed and no accounts are listed.
  if (!refresh_flags().demo.load()) {
    state = wake_signin_state(data_dir, settings);
    entries = wake_accounts_list(data_dir, settings);
  }
  json answer = {
      {"agyConsent", wake_agy_consent(settings)},
      {"antigravity", state_word(state.offers.antigravity, false)},
      {"claudeCode", state_word(state.offers.claude, state.claude_signed_out)},
      {"codex", state_word(state.offers.codex, state.codex_signed_out)},
  };
  if (!entries.empty()) {
    json accounts = json::object();
    for (const auto& e : entries) accounts[e.id] = state_word(e.offered, e.signed_out);
    answer["accounts"] = std::move(accounts);
  }
  return answer;
}

void start_commands_install() {
  // Each body wraps its JSON in CommandAnswer::value; start_now reads its "target" argument as
  // text.
  command_body_set("start_now", [](const CommandArgs& a) {
    return CommandAnswer::value(start_now(a.text("target")));
  });
  command_body_set("start_now_state",
                   [](const CommandArgs&) { return CommandAnswer::value(start_now_state()); });
  command_body_set("autostart_state",
                   [](const CommandArgs&) { return CommandAnswer::value(autostart_state()); });
}

}  // namespace tally
