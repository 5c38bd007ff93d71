// The Auto-Starter's settings as the native side reads them from the page's `autoStart`
// object, afresh at every use; every malformed member falls back to its default alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "start/wake_target.h"
#include "util/json.h"

namespace tally {

inline constexpr int64_t kIntervalDefault = 301;  // 5:01

struct AutoStartConfig {
  std::string time = "07:00";              // "HH:MM"
  std::vector<WakeTarget> run_targets;     // started; ascending code, no repeats
  std::vector<WakeTarget> remind_targets;  // Antigravity targets only reminded of
  std::vector<WakeKey> account_targets;    // in order of first appearance, no repeats
  int64_t interval = kIntervalDefault;     // minutes, 60..1440
  bool on = false;
  bool repeat = false;
  bool operator==(const AutoStartConfig&) const = default;
};

// "H:MM" or "HH:MM" with blanks around it: the hours and minutes (any two-digit minutes, any
// one- or two-digit hours); with `clock`, only times of a day (hours < 24, minutes < 60).
std::optional<std::pair<int, int>> hhmm_parse(std::string_view text, bool clock = true);

AutoStartConfig autostart_config_read(const json& settings);

}  // namespace tally
