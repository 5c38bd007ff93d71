#include "start/autostart_state_command.h"

#include <algorithm>

#include "core/app_paths.h"
#include "start/start_offers.h"
#include "util/saturate.h"

namespace tally {

namespace {

constexpr int64_t kDailyWindowMs = 10800000;    // 180 minutes
constexpr int64_t kExactNumberMax = 1LL << 53;  // a page's number holds integers to here

json instant_json(const std::optional<int64_t>& ms) {
  if (!ms || *ms > kExactNumberMax || *ms < -kExactNumberMax) return nullptr;
  return *ms;
}

json last_json(const std::optional<LastRun>& last) {
  if (!last) return nullptr;
  json results = json::array();
  for (const auto& r : last->results) {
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
  if (!config.on || (config.run_targets.empty() && config.account_targets.empty())) {
    return std::nullopt;
  }
  const int64_t t = now.t;
  const DailyInstants di = daily_instants_get(config.time, now);
  const std::string day =
      date_text_ymd(di.last == INT64_MAX ? now.date : local_now_at(di.last).date);

  int64_t d = di.next;
  if (t <= sat_add(di.last, kDailyWindowMs) && state.last_run_date != day) {
    if (!state.daily || state.daily->date != day) {
      d = t;
    } else if (state.daily->count >= kAttemptsMax) {
      d = di.next;
    } else {
      d = std::max(t, sat_add(state.daily->last_ms, kRetryGapMs));
    }
  }
  if (!config.repeat) return d;

  const int64_t w = repeat_step_ms(config.interval);
  const int64_t b = state.last_start_ms;
  int64_t base = 0, c = 0;
  if (di.last <= b && b <= t) {
    base = b;
    c = std::max(t, sat_add(b, w));
  } else {
    if (t <= sat_add(di.last, kRepeatRestartMs) || b < di.previous) return d;
    base = di.last;
    c = t;
  }
  if (state.repeat && state.repeat->base == base) {
    if (state.repeat->count >= kAttemptsMax) return d;
    c = std::max(c, sat_add(state.repeat->last_ms, kRetryGapMs));
  }
  return sat_add(c, w) <= di.next ? std::min(d, c) : d;
}

std::optional<int64_t> autostart_remind_predict(const AutoStartConfig& config,
                                                const AutoStartState& state, const LocalNow& now) {
  if (!config.on || config.remind_targets.empty()) return std::nullopt;
  if (autostart_remind_due(config, state.last_remind_date, now)) return now.t;
  return daily_instants_get(config.time, now).next;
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
  if (!entries.empty()) {
    json accounts = json::object();
    for (const auto& e : entries) accounts[e.id] = e.offered;
    offers_json["accounts"] = std::move(accounts);
  }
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
