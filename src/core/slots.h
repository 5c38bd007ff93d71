// The state that readers and refresh passes share: a slot per scheduled source with its
// last good answer and retry bookkeeping, a read cell per source through which a finished
// read hands its result to a pass, the last errors of the two local reads, the state of
// the Claude Code read, and the answer cache files last-<id>.json.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/source_table.h"
#include "util/json.h"
#include "util/outcome.h"

namespace tally {

using MonoTime = std::chrono::steady_clock::time_point;

struct SourceSlot {
  std::optional<std::string> error;
  std::optional<MonoTime> last_attempt;
  int64_t at = 0;
  std::optional<json> value;
  uint32_t fails = 0;
  bool force = false;
  bool auth = false;
  // Counts the resets of the slot. A read records it before its source's key or sign-in is
  // taken; when a reset came in between (a key saved or removed, a sign-in done), the read's
  // outcome belongs to what went before and is dropped.
  uint64_t epoch = 0;
};

struct SourceReadCell {
  std::mutex mutex;
  std::optional<Outcome> pending;  // guarded by mutex
  std::atomic<bool> in_flight{false};
  std::atomic<bool> publish_late{false};
};

struct LockedSlot {
  std::unique_lock<std::mutex> lock;
  SourceSlot& slot;
};

// Locks the slot of a source; hold the guard only to copy in or out.
LockedSlot source_slot_lock(std::size_t source);
SourceReadCell& source_read_cell(std::size_t source);

// Forgets the slot's value, error and retry state, and counts the reset in its epoch.
void source_slot_reset(SourceSlot& slot);

// Asks for a read of a scheduled source at the next pass when `when` holds for its slot
// (checked under the slot's lock); answers whether it did.
bool source_force_if(std::size_t source, const std::function<bool(const SourceSlot&)>& when);
// Asks for a read of a scheduled source at the next pass.
void source_force(std::size_t source);
// Forgets a scheduled source's value, error and retry state.
void source_reset(std::size_t source);

struct SlotReading {
  std::optional<json> value;
  std::optional<std::string> error;
  std::optional<int64_t> age;  // seconds
};
// Copies a slot's value and error with the value's age; with `age_in_value` an object value
// also carries the age as `ageSeconds`.
SlotReading source_slot_read(std::size_t source, int64_t now, bool age_in_value = false);

// Moves the pending result out of the cell.
std::optional<Outcome> source_read_take(SourceReadCell& cell);

// The local read of Antigravity (1) or Codex (2) for this pass: the pass's own result when
// it has one (kept as the source's last error), else the last error with no value.
struct LocalRead {
  std::optional<json> value;
  std::optional<std::string> error;
  bool fresh = false;
};
LocalRead local_read_store(const std::array<std::optional<Outcome>, kSourceCount>& results,
                           std::size_t source);

std::filesystem::path cache_path_get(const std::filesystem::path& data_dir, std::string_view id);

// Writes a fresh value to the cache file, or reads the cached one back with its age.
struct CacheRead {
  std::optional<json> value;
  std::optional<int64_t> age;  // seconds
};
CacheRead cache_sync(const std::filesystem::path& path, const std::optional<json>& fresh,
                     int64_t now);

// Writes {"at":at,"data":value} to the cache file; answers the system's error text or "".
std::string cache_write(const std::filesystem::path& path, int64_t at, const json& value);

// Claude Code's in-memory state.
struct ClaudeCache {
  int64_t at = 0;
  json value;
};
struct ClaudeState {
  std::mutex cache_mutex;
  std::optional<ClaudeCache> cache;  // guarded by cache_mutex
  std::mutex error_mutex;
  std::optional<std::string> error;  // guarded by error_mutex
  std::mutex fail_mutex;
  std::optional<MonoTime> failed_at;  // guarded by fail_mutex
  std::atomic<uint32_t> fails{0};
  std::atomic<bool> force{false};
  std::atomic<bool> read_running{false};
  std::atomic<uint8_t> signin{0};  // 0 unknown, 1 signed out, 2 signed in
  std::atomic<bool> signin_watching{false};
  std::atomic<int64_t> probe_stamp{0};
};
ClaudeState& claude_state();

// Puts every slot, cell, local error and the Claude Code state back to their start (tests).
void shared_state_reset();

}  // namespace tally
