// What the Auto-Starter keeps in the data folder: autostart-state.json (its memory across
// ticks and restarts) and autostart-slot.json (the last slot it claimed, so that each planned
// start happens at most once).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "start/wake_target.h"
#include "util/local_time.h"

namespace tally {

// The failed attempts of one daily slot (date) or one repeat run (base).
struct SlotAttempts {
  std::string date{};  // daily: the slot day
  int64_t base = 0;    // repeat: the base instant
  uint32_t count = 0;
  int64_t last_ms = 0;  // end of the last attempt
  std::vector<WakeTarget> retry{};
  std::vector<std::string> retry_accounts{};  // both empty: every target again
  bool operator==(const SlotAttempts&) const = default;
};

struct LastRun {
  int64_t at = 0;
  std::vector<TargetResult> results{};
  bool counted = false;  // the run counted as a success
  bool retry = false;    // a failed run that will be tried again
  bool operator==(const LastRun&) const = default;
};

struct AutoStartState {
  std::string last_run_date{};  // slot day of the last daily success
  int64_t last_start_ms = 0;    // end of the last scheduled success
  std::optional<SlotAttempts> daily{};
  std::optional<SlotAttempts> repeat{};
  std::optional<LastRun> last{};
  std::string last_remind_date{};
  bool operator==(const AutoStartState&) const = default;
};

// "YYYY-MM-DD".
std::string date_text_ymd(const CivilDate& date);

// The state file's compact text, every key present in its declared order.
std::string autostart_state_text(const AutoStartState& state);
// The state in a text; nothing when the text breaks any rule (a key twice, a wrong type, an
// unknown word, trailing text).
std::optional<AutoStartState> autostart_state_parse(std::string_view text);

// Never fails: an unreadable file reads as the default state.
AutoStartState autostart_state_load(const std::filesystem::path& data_dir);
// The system's error text, or "" on success.
std::string autostart_state_save(const std::filesystem::path& data_dir,
                                 const AutoStartState& state);

// True when the slot was free and is now claimed. The file keeps the last claimed key; the
// process also remembers every key it claimed, so a slot is never claimed twice in one run of
// the program, even when the file cannot be written.
bool autostart_slot_claim(const std::filesystem::path& data_dir, std::string_view key,
                          int64_t now_ms);
// Forgets the keys claimed in this process, as a restart does (tests).
void autostart_claims_forget();

// Writes a file of the data folder (created when missing) through a temporary file renamed
// over it. The system's error text, or "" on success.
std::string autostart_file_write(const std::filesystem::path& data_dir, std::string_view name,
                                 std::string_view bytes);

}  // namespace tally
