/*
 * Reads and writes the Auto-Starter's state file and slot file in the data folder.
 * autostart_state_text turns an AutoStartState into compact JSON through JsonObjectWriter.
 * autostart_state_parse goes the other way and rejects the whole text on invalid UTF-8, a repeated
 * key or a member of a wrong type, so autostart_state_load then falls back to the default state.
 * Attempt records are written with either `date` or `base`, chosen by the daily flag, and are read
 * back with the same flag. Slot claims pair a process-wide set, guarded by a mutex, with the slot
 * file, and every write goes through autostart_file_write.
 */
#include "start/autostart_files.h"

#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include "util/files.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr const char* kStateFile = "autostart-state.json";
constexpr const char* kSlotFile = "autostart-slot.json";

std::mutex g_claims_mutex;
// Holds every (data folder, slot key) pair claimed in this process. A failed emplace on a pair is
// what refuses a second claim of that slot, even when the slot file could not be written.
std::set<std::pair<std::string, std::string>> g_claims;  // (data dir, key); g_claims_mutex

// The text as JSON, or nothing when it is not JSON, nests too deep or repeats a member.
std::optional<json> json_parse_strict(std::string_view text) {
  // Depth is checked on the raw text, so an over-deep text is refused before any parsing.
  if (!json_depth_within(text)) return std::nullopt;
  // Keeps one set of member names per object still open, innermost last, so a name repeated in a
  // nested object is not confused with the same name in its parent.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  // Returning true keeps every value, because the callback only watches keys. Example:
  // {"a":1,"b":{"a":2}} passes, while {"a":1,"a":2} sets `repeated`.
  json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == json::parse_event_t::key && !open_objects.empty() &&
               !open_objects.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  // With exceptions off, a syntax error or trailing text yields a discarded value instead of
  // throwing.
  json value = json::parse(text.begin(), text.end(), note, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

// Readers of one member: false when it is there with a wrong value; absent keeps the default.
class Members {
 public:
  // Keeps a reference, so the object must outlive the reader.
  explicit Members(const json& object) : object_(object) {}

  // Returns a null pointer for an absent member; the readers below take that to mean the default
  // is kept.
  const json* find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  bool text(const char* key, std::string& out) const {
    const json* v = find(key);
    if (v == nullptr) return true;
    if (!v->is_string()) return false;
    out = v->get<std::string>();
    return true;
  }
  bool int64(const char* key, int64_t& out) const {
    const json* v = find(key);
    if (v == nullptr) return true;
    // Non-negative numbers are stored as unsigned and are accepted only up to INT64_MAX. Negatives
    // pass as signed integers, while floats, strings and every other type fail.
    if (v->is_number_unsigned()) {
      if (v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
      }
    } else if (!v->is_number_integer()) {
      return false;
    }
    out = v->get<int64_t>();
    return true;
  }
  bool uint32(const char* key, uint32_t& out) const {
    const json* v = find(key);
    if (v == nullptr) return true;
    // Negative numbers are not unsigned, so they fail here, as do values above UINT32_MAX and any
    // float.
    if (!v->is_number_unsigned() || v->get<uint64_t>() > UINT32_MAX) return false;
    out = static_cast<uint32_t>(v->get<uint64_t>());
    return true;
  }
  bool boolean(const char* key, bool& out) const {
    const json* v = find(key);
    if (v == nullptr) return true;
    if (!v->is_boolean()) return false;
    out = v->get<bool>();
    return true;
  }

 private:
  const json& object_;
};

// Null reads as no record. `daily` picks the slot member: `date` for a daily record, `base` for a
// repeat one; the other member is not read and keeps its default. Any retry word that
// wake_target_parse refuses fails the whole record.
bool attempts_parse(const json& v, bool daily, std::optional<SlotAttempts>& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  SlotAttempts a;
  Members m(v);
  if (daily ? !m.text("date", a.date) : !m.int64("base", a.base)) return false;
  if (!m.uint32("count", a.count) || !m.int64("lastMs", a.last_ms)) return false;
  if (const json* retry = m.find("retry")) {
    if (!retry->is_array()) return false;
    for (const json& word : *retry) {
      auto target =
          word.is_string() ? wake_target_parse(word.get_ref<const std::string&>()) : std::nullopt;
      if (!target) return false;
      a.retry.push_back(*target);
    }
  }
  if (const json* ids = m.find("retryAccounts")) {
    if (!ids->is_array()) return false;
    for (const json& id : *ids) {
      if (!id.is_string()) return false;
      a.retry_accounts.push_back(id.get<std::string>());
    }
  }
  // `out` changes only when every member has been read, so a failure leaves the caller's record as
  // it was.
  out = std::move(a);
  return true;
}

// An optional member of a result: absent or null is none.
template <typename T, typename Parse>
bool optional_member(const json& object, const char* key, std::optional<T>& out, Parse parse) {
  auto it = object.find(key);
  // Null counts as absent, so a member written as null reads back as none.
  if (it == object.end() || it->is_null()) return true;
  out = parse(*it);
  return out.has_value();
}

// `target` and `outcome` must both be strings that the wake parsers accept. `code`, `reason`,
// `model` and `account` may be missing, but if one is present with a wrong type, the whole result
// fails.
std::optional<TargetResult> result_parse(const json& v) {
  if (!v.is_object()) return std::nullopt;
  auto word = [&](const char* key) -> const std::string* {
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* target = word("target");
  const std::string* outcome = word("outcome");
  if (target == nullptr || outcome == nullptr) return std::nullopt;
  TargetResult r;
  auto t = wake_target_parse(*target);
  auto o = wake_outcome_parse(*outcome);
  if (!t || !o) return std::nullopt;
  r.target = *t;
  r.outcome = *o;
  // The && chain stops at the first optional member that fails.
  const bool ok =
      optional_member(v, "code", r.code,
                      [](const json& c) -> std::optional<int32_t> {
                        if (!c.is_number_integer()) return std::nullopt;
                        // Values outside the int32 range fail instead of wrapping. Example:
                        // 3000000000 fails, while -5 reads as -5.
                        if (c.is_number_unsigned()) {
                          if (c.get<uint64_t>() > INT32_MAX) return std::nullopt;
                          return static_cast<int32_t>(c.get<uint64_t>());
                        }
                        const int64_t n = c.get<int64_t>();
                        if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
                        return static_cast<int32_t>(n);
                      }) &&
      optional_member(v, "reason", r.reason,
                      [](const json& c) -> std::optional<WakeReason> {
                        if (!c.is_string()) return std::nullopt;
                        return wake_reason_parse(c.get_ref<const std::string&>());
                      }) &&
      optional_member(v, "model", r.model,
                      [](const json& c) -> std::optional<std::string> {
                        if (!c.is_string()) return std::nullopt;
                        return c.get<std::string>();
                      }) &&
      optional_member(v, "account", r.account, [](const json& c) -> std::optional<std::string> {
        if (!c.is_string()) return std::nullopt;
        return c.get<std::string>();
      });
  if (!ok) return std::nullopt;
  return r;
}

// Null reads as no last run. A results array with a single bad entry fails the whole record.
bool last_parse(const json& v, std::optional<LastRun>& out) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  LastRun last;
  Members m(v);
  if (!m.int64("at", last.at) || !m.boolean("counted", last.counted) ||
      !m.boolean("retry", last.retry)) {
    return false;
  }
  if (const json* results = m.find("results")) {
    if (!results->is_array()) return false;
    for (const json& r : *results) {
      auto parsed = result_parse(r);
      if (!parsed) return false;
      last.results.push_back(std::move(*parsed));
    }
  }
  out = std::move(last);
  return true;
}

// Writes null for no record, otherwise an object in the key order attempts_parse reads. Both retry
// lists are always written, as [] when empty.
void attempts_write(const std::optional<SlotAttempts>& a, bool daily, std::string& out) {
  if (!a) {
    out += "null";
    return;
  }
  JsonObjectWriter w(out);
  if (daily) {
    w.string("date", a->date);
  } else {
    w.integer("base", a->base);
  }
  w.integer("count", a->count);
  w.integer("lastMs", a->last_ms);
  // The string returned for the key is appended to directly, so the array is built by hand.
  std::string& retry = w.key("retry");
  retry += '[';
  for (std::size_t i = 0; i < a->retry.size(); ++i) {
    if (i > 0) retry += ',';
    wake_target_name(a->retry[i], retry);
  }
  retry += ']';
  std::string& ids = w.key("retryAccounts");
  ids += '[';
  for (std::size_t i = 0; i < a->retry_accounts.size(); ++i) {
    if (i > 0) ids += ',';
    json_write_string(ids, a->retry_accounts[i]);
  }
  ids += ']';
}

}  // namespace

// Pads the year to at least four digits and the month and day to two.
std::string date_text_ymd(const CivilDate& date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month,
                date.day);
  return buf;
}

// The inner braces end the writer before `out` is returned.
std::string autostart_state_text(const AutoStartState& s) {
  std::string out;
  {
    JsonObjectWriter w(out);
    w.string("lastRunDate", s.last_run_date);
    w.integer("lastStartMs", s.last_start_ms);
    attempts_write(s.daily, true, w.key("daily"));
    attempts_write(s.repeat, false, w.key("repeat"));
    std::string& last = w.key("last");
    if (!s.last) {
      last += "null";
    } else {
      JsonObjectWriter l(last);
      l.integer("at", s.last->at);
      // The results go in as ready-made JSON text from wake_results_json.
      l.raw("results", wake_results_json(s.last->results));
      l.boolean("counted", s.last->counted);
      l.boolean("retry", s.last->retry);
    }
    w.string("lastRemindDate", s.last_remind_date);
  }
  return out;
}

// UTF-8 is checked before parsing. Any failing member returns nothing rather than a partly filled
// state. Absent members keep their defaults, so {} reads as the default state.
std::optional<AutoStartState> autostart_state_parse(std::string_view text) {
  if (!utf8_valid(text)) return std::nullopt;
  auto parsed = json_parse_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  AutoStartState s;
  Members m(*parsed);
  if (!m.text("lastRunDate", s.last_run_date) || !m.int64("lastStartMs", s.last_start_ms) ||
      !m.text("lastRemindDate", s.last_remind_date)) {
    return std::nullopt;
  }
  // An absent `daily`, `repeat` or `last` leaves the member empty, just as null does.
  if (const json* v = m.find("daily"); v != nullptr && !attempts_parse(*v, true, s.daily)) {
    return std::nullopt;
  }
  if (const json* v = m.find("repeat"); v != nullptr && !attempts_parse(*v, false, s.repeat)) {
    return std::nullopt;
  }
  if (const json* v = m.find("last"); v != nullptr && !last_parse(*v, s.last)) {
    return std::nullopt;
  }
  return s;
}

// An empty folder, a missing or unreadable file, and a text that autostart_state_parse refuses all
// give the default state, so a broken file acts as a fresh start.
AutoStartState autostart_state_load(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return {};
  auto bytes = file_read(data_dir / kStateFile);
  if (!bytes) return {};
  return autostart_state_parse(*bytes).value_or(AutoStartState{});
}

std::string autostart_state_save(const std::filesystem::path& data_dir,
                                 const AutoStartState& state) {
  return autostart_file_write(data_dir, kStateFile, autostart_state_text(state));
}

// Each failure returns its message before the later steps run; the folder is created before the
// file is written into it.
std::string autostart_file_write(const std::filesystem::path& data_dir, std::string_view name,
                                 std::string_view bytes) {
  if (data_dir.empty()) return "no data folder";
  if (!dir_create_all(data_dir)) return "the data folder could not be created";
  return file_write_atomic(data_dir / name, bytes);
}

// The in-memory claim comes first and stays in place even when the slot file then refuses the key,
// so a refused key is refused again for the rest of the process. The file only blocks the exact
// key it last recorded; any other key is claimed and replaces that record.
bool autostart_slot_claim(const std::filesystem::path& data_dir, std::string_view key,
                          int64_t now_ms) {
  {
    std::lock_guard lock(g_claims_mutex);
    if (!g_claims.emplace(data_dir.string(), std::string(key)).second) return false;
  }
  if (auto bytes = file_read(data_dir / kSlotFile)) {
    // A slot file that is missing, not JSON, or without a string `slot` does not block the claim.
    if (auto parsed = json_parse(*bytes); parsed && parsed->is_object()) {
      auto slot = parsed->find("slot");
      if (slot != parsed->end() && slot->is_string() &&
          slot->get_ref<const std::string&>() == key) {
        return false;
      }
    }
  }
  std::string record;
  {
    JsonObjectWriter w(record);
    w.integer("at", now_ms);
    w.string("slot", key);
  }
  autostart_file_write(data_dir, kSlotFile, record);  // a failed write still claims the slot
  return true;
}

void autostart_claims_forget() {
  std::lock_guard lock(g_claims_mutex);
  g_claims.clear();
}

}  // namespace tally
