/*
 * Builds the Auto-Starter view's answer by reading the settings, config, schedule state and local
 * clock once, then asking the schedule's own next-time functions what they would pick, so the page
 * sees the scheduler's rules while nothing is written. The answer combines the last run's record,
 * the two predictions, the offers per tool and per extra account, and the number of repeat steps
 * in a day.
 */
#include "start/autostart_state_command.h"

#include <algorithm>

#include "core/app_paths.h"
#include "start/start_offers.h"

namespace tally {

namespace {

// 2^53 is the largest magnitude a JavaScript number holds with every integer exact; instants past
// it on either side go out as null instead of a rounded number.
constexpr int64_t kExactNumberMax = 1LL << 53;  // a page's number holds integers to here

json instant_json(const std::optional<int64_t>& ms) {
  if (!ms || *ms > kExactNumberMax || *ms < -kExactNumberMax) return nullptr;
  return *ms;
}

json last_json(const std::optional<LastRun>& last) {
  if (!last) return nullptr;
  json results = json::array();
  for (const auto& r : last->results) {
    // Each result always carries target and outcome; code, reason, model and account are added
    // only when present, so an absent field is missing rather than null.
    json record = {{"target", std::string(wake_target_word(r.target))},
                   {"outcome", wake_outcome_json(r.outcome)}};
    if (r.code) record["code"] = *r.code;
    if (r.reason) record["reason"] = wake_reason_json(*r.reason);
    if (r.model) record["model"] = *r.model;
    if (r.account) record["account"] = *r.account;
    results.push_back(std::move(record));
  }
  return json{{"at", last->at},
              {"counted", last->counted},
              {"results", std::move(results)},
              {"retry", last->retry}};
}

}  // namespace

std::optional<int64_t> autostart_next_predict(const AutoStartConfig& config,
                                              const AutoStartState& state, const LocalNow& now) {
  if (!config.on) return std::nullopt;
  const auto daily = autostart_daily_next(config, state, now);
  const auto repeat = autostart_repeat_next(config, state, now);
  // With both a daily and a repeat start pending, the earlier instant wins: daily at 09:00 and
  // repeat at 08:30 give 08:30.
  if (daily && repeat) return std::min(daily->at, repeat->at);
  if (daily) return daily->at;
  if (repeat) return repeat->at;
  return std::nullopt;
}

std::optional<int64_t> autostart_remind_predict(const AutoStartConfig& config,
                                                const AutoStartState& state, const LocalNow& now) {
  auto next = autostart_remind_next(config, state.last_remind_date, now);
  if (!next) return std::nullopt;
  return next->at;
}

json autostart_state() {
  const auto data_dir = data_dir_get();
  const Settings settings = Settings::read(data_dir);
  const AutoStartConfig config = autostart_config_read(settings.value());
  const AutoStartState state = autostart_state_load(data_dir);
  const LocalNow now = local_now_at(now_ms());

  const WakeOffers offers = wake_offers_get(data_dir, settings);
  json offers_json = {
      {"antigravity", offers.antigravity}, {"claudeCode", offers.claude}, {"codex", offers.codex}};
  const auto entries = wake_accounts_list(data_dir, settings);
  // "accounts" appears only when at least one extra account is listed, and each id maps to whether
  // it is offered.
  if (!entries.empty()) {
    json accounts = json::object();
    for (const auto& e : entries) accounts[e.id] = e.offered;
    offers_json["accounts"] = std::move(accounts);
  }
  // perDay counts repeat steps in 1440 minutes: a 90-minute step (5,400,000 ms, which divided by
  // 60000 gives 90) yields 1440 / 90 = 16, and integer division drops any remainder.
  return json{
      {"last", last_json(state.last)},
      {"next", instant_json(autostart_next_predict(config, state, now))},
      {"nextRemind", instant_json(autostart_remind_predict(config, state, now))},
      {"now", now.t},
      {"offers", std::move(offers_json)},
      {"perDay", 1440 / (repeat_step_ms(config.interval) / 60000)},
  };
}

}  // namespace tally
