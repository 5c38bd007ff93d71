/*
 * Reads the autoStart block of the settings into an AutoStartConfig, falling back to defaults for
 * anything missing or malformed. hhmm_parse reads "H:MM" or "HH:MM" texts for both the wake time
 * and the repeat interval. Target words become either wake targets, which are sorted, deduplicated
 * and split into run and remind lists, or account keys, kept in first-seen order without repeats.
 */
#include "start/autostart_config.h"

#include <algorithm>
#include <cstdio>

#include "util/json_access.h"
#include "util/utf8.h"

namespace tally {

namespace {

bool json_true(const json* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Valid text is written back with a two-digit hour and minute, e.g. "7:05" becomes "07:05";
// anything else, including a missing value, gives "07:00".
std::string time_read(const json* value) {
  if (const std::string* text = tally::text(value)) {
    if (auto hm = hhmm_parse(*text)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%02d:%02d", hm->first, hm->second);
      return buf;
    }
  }
  return "07:00";
}

int64_t interval_read(const json* value) {
  const std::string* text = tally::text(value);
  // Parsed without the clock limits, so hours above 23 pass; a missing or non-text value is read
  // as "5:01", which is 301 minutes.
  const auto hm = hhmm_parse(text != nullptr ? *text : "5:01", false);
  if (!hm || hm->second > 59) return kIntervalDefault;
  const int64_t minutes = int64_t{hm->first} * 60 + hm->second;
  // Only 60 to 1440 minutes are kept: "24:00" gives 1440, while "0:30" gives 30 and falls back to
  // kIntervalDefault.
  return minutes >= 60 && minutes <= 1440 ? minutes : kIntervalDefault;
}

}  // namespace

std::optional<std::pair<int, int>> hhmm_parse(std::string_view raw, bool clock) {
  if (!utf8_valid(raw)) return std::nullopt;
  const std::string text = trim_white_space(raw);
  const std::size_t colon = text.find(':');
  // The first colon must be the second or third character, with exactly two characters after it,
  // so "7:05" and "07:05" pass while "7:5" and "123:00" fail; any later colon fails the digit
  // test.
  if (colon != 1 && colon != 2) return std::nullopt;
  if (text.size() != colon + 3) return std::nullopt;
  int parts[2] = {0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int& part = parts[i < colon ? 0 : 1];
    part = part * 10 + (c - '0');
  }
  // Clock mode rejects hours of 24 and up and minutes of 60 and up; otherwise minutes may reach
  // 99, which interval_read checks itself.
  if (clock && (parts[0] >= 24 || parts[1] >= 60)) return std::nullopt;
  return std::make_pair(parts[0], parts[1]);
}

AutoStartConfig autostart_config_read(const json& settings) {
  AutoStartConfig config;
  const json* auto_start = at(&settings, "autoStart");
  // A missing or non-object autoStart leaves every field at its AutoStartConfig default.
  if (auto_start == nullptr || !auto_start->is_object()) return config;

  std::vector<WakeTarget> targets;
  if (const json* list = at(auto_start, "targets"); list != nullptr && list->is_array()) {
    for (const json& element : *list) {
      const std::string* word = text(&element);
      if (word == nullptr) continue;
      // A word is tried as a wake target first and only then as an account key; unmatched words
      // and non-text elements are skipped.
      if (auto target = wake_target_parse(*word)) {
        targets.push_back(*target);
      } else if (auto key = wake_key_parse(*word)) {
        if (std::find(config.account_targets.begin(), config.account_targets.end(), *key) ==
            config.account_targets.end()) {
          config.account_targets.push_back(std::move(*key));
        }
      }
    }
  }
  // Sorting and then unique removes repeated targets, so each target lands in one list once, in
  // the enum's order.
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

  const bool agy_auto =
      text_is(at(auto_start, "agyMode"), "auto") && json_true(at(auto_start, "agyConsent"));
  config.on = json_true(at(auto_start, "on"));
  config.repeat = json_true(at(auto_start, "repeat"));
  config.time = time_read(at(auto_start, "time"));
  config.interval = interval_read(at(auto_start, "interval"));
  // Antigravity targets go to the remind list unless agyMode is "auto" and agyConsent is true;
  // every other target goes to the run list.
  for (WakeTarget t : targets) {
    const bool agy = t == WakeTarget::antigravityGemini || t == WakeTarget::antigravityClaude;
    (agy && !agy_auto ? config.remind_targets : config.run_targets).push_back(t);
  }
  return config;
}

}  // namespace tally
