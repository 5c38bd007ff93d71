/*
 * Holds the state each source keeps between passes: a slot per source, each behind its own mutex,
 * a read cell that hands one pending outcome to a taker, the last error of local reads, and a
 * cache file per source on disk. Slots are reached only through source_slot_lock, so every read or
 * change of a slot holds that source's mutex. A slot's reset wipes it but keeps its epoch counting
 * up. shared_state_reset brings all of this, and the separate state of claude_state, back to its
 * start.
 */
#include "core/slots.h"

#include "reports/error_report.h"
#include "util/files.h"
#include "util/saturate.h"

namespace tally {

namespace {

// Every array is indexed by source, 0 to kSourceCount-1; slots[i] is guarded by slot_mutexes[i],
// and local_errors by local_mutex.
struct SharedState {
  std::array<std::mutex, kSourceCount> slot_mutexes;
  std::array<SourceSlot, kSourceCount> slots;
  std::array<SourceReadCell, kSourceCount> cells;
  std::mutex local_mutex;
  std::array<std::optional<std::string>, kSourceCount> local_errors;  // rows 1 and 2
};

// Allocated once and never destroyed, so the state stays reachable from threads still running
// while the program exits.
SharedState& shared() {
  static auto* state = new SharedState();
  return *state;
}

// Times are in milliseconds, and the saturating difference is cut down to whole seconds: now 10500
// and at 1000 give 9.
int64_t age_seconds(int64_t now, int64_t at) { return sat_sub(now, at) / 1000; }

}  // namespace

// at() checks the index on the mutex array before slots[source] is used without a check.
LockedSlot source_slot_lock(std::size_t source) {
  auto& s = shared();
  return LockedSlot{std::unique_lock(s.slot_mutexes.at(source)), s.slots[source]};
}

SourceReadCell& source_read_cell(std::size_t source) { return shared().cells.at(source); }

// The epoch survives the wipe and goes up by one: a slot at epoch 4 comes back as a default slot
// at epoch 5.
void source_slot_reset(SourceSlot& slot) {
  const uint64_t epoch = slot.epoch + 1;
  slot = SourceSlot{};
  slot.epoch = epoch;
}

bool source_force_if(std::size_t source, const std::function<bool(const SourceSlot&)>& when) {
  auto locked = source_slot_lock(source);
  if (!when(locked.slot)) return false;
  locked.slot.force = true;
  return true;
}

void source_force(std::size_t source) { source_slot_lock(source).slot.force = true; }

void source_reset(std::size_t source) { source_slot_reset(source_slot_lock(source).slot); }

// The fields are copied under the lock and the age is worked out after it; a stamp later than now
// gives age 0, and only an object value gets ageSeconds.
SlotReading source_slot_read(std::size_t source, int64_t now, bool age_in_value) {
  SlotReading out;
  int64_t at = 0;
  {
    auto locked = source_slot_lock(source);
    out.error = locked.slot.error;
    out.value = locked.slot.value;
    at = locked.slot.at;
  }
  if (!out.value) return out;
  out.age = std::max<int64_t>(0, age_seconds(now, at));
  if (age_in_value && out.value->is_object()) (*out.value)["ageSeconds"] = *out.age;
  return out;
}

std::optional<Outcome> source_read_take(SourceReadCell& cell) {
  std::lock_guard lock(cell.mutex);
  auto out = std::move(cell.pending);
  cell.pending.reset();
  return out;
}

// A result of this pass replaces the stored error text; without one, the stored text of an earlier
// pass is handed back, marked as not fresh.
LocalRead local_read_store(const std::array<std::optional<Outcome>, kSourceCount>& results,
                           std::size_t source) {
  auto& s = shared();
  std::lock_guard lock(s.local_mutex);
  if (const auto& result = results.at(source)) {
    s.local_errors[source] = result->error_text();
    return LocalRead{result->value, s.local_errors[source], true};
  }
  return LocalRead{std::nullopt, s.local_errors[source], false};
}

std::filesystem::path cache_path_get(const std::filesystem::path& data_dir, std::string_view id) {
  return data_dir / ("last-" + std::string(id) + ".json");
}

// Written as {"at":<ms>,"data":<value>} with mode 0600.
std::string cache_write(const std::filesystem::path& path, int64_t at, const json& value) {
  std::string text = "{\"at\":" + std::to_string(at) + ",\"data\":" + json_dump(value) + "}";
  return file_write_atomic(path, text, 0600, Durability::cache);
}

// A fresh value is written and returned without an age, and a failed write is only reported.
// Otherwise the file is read back, and a stamp more than 60000 ms past now rejects it.
CacheRead cache_sync(const std::filesystem::path& path, const std::optional<json>& fresh,
                     int64_t now) {
  if (fresh) {
    std::string err = cache_write(path, now, *fresh);
    if (!err.empty()) error_report_submit("cache-write", err, "", std::nullopt);
    return CacheRead{fresh, std::nullopt};
  }
  auto bytes = file_read(path);
  if (!bytes) return {};
  auto parsed = json_parse(*bytes);
  if (!parsed || !parsed->is_object()) return {};
  std::optional<int64_t> at;
  if (auto it = parsed->find("at"); it != parsed->end()) at = json_int64(*it);
  if (at && *at > sat_add(now, int64_t{60000})) return {};
  CacheRead out;
  if (auto it = parsed->find("data"); it != parsed->end()) out.value = *it;
  if (at) out.age = age_seconds(now, *at);
  return out;
}

ClaudeState& claude_state() {
  static auto* state = new ClaudeState();
  return *state;
}

void shared_state_reset() {
  auto& s = shared();
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    {
      auto locked = source_slot_lock(i);
      source_slot_reset(locked.slot);
    }
    auto& cell = s.cells[i];
    {
      std::lock_guard lock(cell.mutex);
      cell.pending.reset();
    }
    cell.in_flight = false;
    cell.publish_late = false;
  }
  {
    std::lock_guard lock(s.local_mutex);
    for (auto& e : s.local_errors) e.reset();
  }
  auto& c = claude_state();
  {
    std::lock_guard lock(c.cache_mutex);
    c.cache.reset();
  }
  {
    std::lock_guard lock(c.error_mutex);
    c.error.reset();
  }
  {
    std::lock_guard lock(c.fail_mutex);
    c.failed_at.reset();
  }
  c.fails = 0;
  c.force = false;
  c.read_running = false;
  c.signin = 0;
  c.signin_watching = false;
  c.probe_stamp = 0;
}

}  // namespace tally
