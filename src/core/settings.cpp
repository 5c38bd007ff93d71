#include "core/settings.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "core/dispatcher.h"
#include "core/poll_log.h"
#include "core/source_table.h"
#include "reports/error_report.h"
#include "util/files.h"
#include "util/utf8.h"

namespace tally {

namespace {

// The files whose last read found them there but unreadable: the first such read is logged
// and reported, and a later read that gets through clears the mark.
std::mutex g_unreadable_mutex;
std::set<std::string>& unreadable_files() {
  static auto* files = new std::set<std::string>();
  return *files;
}

void unreadable_clear(const std::filesystem::path& path) {
  std::lock_guard lock(g_unreadable_mutex);
  unreadable_files().erase(path.string());
}

void unreadable_note(const std::filesystem::path& path, const std::string& error) {
  {
    // The report reads the settings itself; the mark is set before, so it does not report
    // again, and no lock is held while it runs.
    std::lock_guard lock(g_unreadable_mutex);
    if (!unreadable_files().insert(path.string()).second) return;
  }
  const std::string message =
      "settings.json could not be read (" + error + "); running on defaults and keeping it";
  poll_log_append(message);
  error_report_submit("settings-read", message, "");
}

// What a broken file was when it was kept aside: its bytes, or the stamp of a file too large
// to hold.
struct KeptFile {
  std::string bytes;
  std::optional<FileStamp> stamp;
  bool operator==(const KeptFile&) const = default;
};

// The broken file last kept aside per path: the same file read again is neither copied nor
// logged again. A read of a good file ends the episode. The map's lock is taken alone, or
// within the turn of the copy's writers, never the other way round.
std::mutex g_kept_mutex;
std::map<std::string, KeptFile>& kept_files() {
  static auto* files = new std::map<std::string, KeptFile>();
  return *files;
}

void kept_clear(const std::filesystem::path& path) {
  std::lock_guard lock(g_kept_mutex);
  kept_files().erase(path.string());
}

// The last copy of a broken file made aside, until the panel takes it.
std::mutex g_set_aside_mutex;
std::filesystem::path& set_aside_last() {
  static auto* path = new std::filesystem::path();
  return *path;
}

void set_aside_note(const std::filesystem::path& bad) {
  std::lock_guard lock(g_set_aside_mutex);
  set_aside_last() = bad;
}

// Marks the file kept as it is now; false when it was kept so already.
bool kept_mark(const std::filesystem::path& path, const KeptFile& kept) {
  std::lock_guard lock(g_kept_mutex);
  auto [it, added] = kept_files().try_emplace(path.string(), kept);
  if (added) return true;
  if (it->second == kept) return false;
  it->second = kept;
  return true;
}

bool kept_already(const std::filesystem::path& path, const KeptFile& kept) {
  std::lock_guard lock(g_kept_mutex);
  auto it = kept_files().find(path.string());
  return it != kept_files().end() && it->second == kept;
}

std::filesystem::path bad_path_of(const std::filesystem::path& path) {
  auto bad = path;
  bad += ".bad";
  return bad;
}

// What makes a file's bytes something a write must not drop without a copy: the words for
// the refusal and for the log line.
struct Unsettled {
  const char* holds;
  const char* was;
};
constexpr Unsettled kNotUtf8{"holds bytes that are not UTF-8", "was not UTF-8"};
constexpr Unsettled kUnparsable{"does not parse", "was not readable"};
constexpr Unsettled kNotAnObject{"is not a JSON object", "was not a JSON object"};
constexpr Unsettled kTooLarge{"is larger than 1 MiB", "was larger than 1 MiB"};
static_assert(kSettingsFileCap == 1 << 20, "the words of kTooLarge name the cap");

// Why the bytes of settings.json are not settings (read as Settings::read reads them), or
// nothing when they are, or when they are blank and hold nothing to keep.
const Unsettled* unsettled_why(const std::string& bytes) {
  if (!utf8_valid(bytes)) return &kNotUtf8;
  if (is_blank(bytes)) return nullptr;
  auto parsed = json_parse(strip_boms(bytes));
  if (!parsed) return &kUnparsable;
  return parsed->is_object() ? nullptr : &kNotAnObject;
}

// Why settings.json.bad cannot take the copy: when it is settings.json's own file (one name a
// link to the other), the copy would be the file itself and go with the replace. Empty when
// it can. The copy replaces a link at its name, so its name is where it goes; a link there
// that leads to settings.json is not taken over either.
std::string copy_refusal(const std::filesystem::path& path, const std::filesystem::path& bad) {
  std::error_code ec;
  const auto file_real = std::filesystem::weakly_canonical(path, ec);
  if (ec) return ec.message();
  const auto bad_name = std::filesystem::weakly_canonical(bad.parent_path(), ec) / bad.filename();
  if (ec) return ec.message();
  if (bad_name == file_real) return "it is settings.json itself";
  const auto bad_real = std::filesystem::weakly_canonical(bad, ec);
  if (!ec && bad_real == file_real) return "it is settings.json itself";
  return {};
}

// A broken file met by a read: copied to settings.json.bad, once for this file as it is, and
// logged with what became of the copy. The copy goes through its own turn alone (the read
// holds no other), so a save, which holds the file's turn and then takes the copy's, never
// waits on a read that waits on it.
void keep_unparsable(const std::filesystem::path& path, const KeptFile& kept, const Unsettled& why,
                     const std::function<std::string(const FileWriteTurn&)>& copy) {
  if (kept_already(path, kept)) return;
  const auto bad = bad_path_of(path);
  std::string error;
  {
    FileWriteTurn turn(bad, FileLinks::replaced);
    // Another read may have kept the same file while this one waited for the turn.
    if (!kept_mark(path, kept)) return;
    error = copy_refusal(path, bad);
    if (error.empty()) error = copy(turn);
  }
  if (error.empty()) {
    set_aside_note(bad);
    poll_log_append("settings.json " + std::string(why.was) + "; kept as settings.json.bad");
  } else {
    poll_log_append("settings.json " + std::string(why.was) +
                    " and could not be kept as settings.json.bad (" + error + ")");
  }
}

// A file too large to be settings: kept by its stamp, and copied piece by piece.
void keep_too_large(const std::filesystem::path& path) {
  FileReader reader;
  // Gone or replaced by something else since it was looked at: the next read sees it.
  if (!reader.open(path)) return;
  keep_unparsable(path, KeptFile{{}, reader.stamp()}, kTooLarge,
                  [&](const FileWriteTurn& turn) { return file_copy_atomic(turn, reader); });
}

// Makes sure settings.json.bad holds the file's bytes before the file is replaced (its
// writer holds the file's turn, and takes the copy's within it): a copy that holds them
// already stays, else they are written and read back. `bytes` are the file's bytes, or
// nothing for a file too large to hold, which is compared and copied piece by piece.
// Answers why they could not be kept, empty once they are.
std::string keep_before_replace(const FileWriteTurn& file_turn, const std::filesystem::path& path,
                                const std::optional<std::string>& bytes, const Unsettled& why) {
  const auto bad = bad_path_of(path);
  // A copy that is the file itself would go with the replace; its turn is the one held.
  if (file_turn.same_turn(bad, FileLinks::replaced)) return "it is settings.json itself";
  if (std::string refusal = copy_refusal(path, bad); !refusal.empty()) return refusal;
  FileWriteTurn turn(bad, FileLinks::replaced);
  const auto holds_them = [&] {
    return bytes ? file_read(bad, bytes->size()) == bytes : files_same_bytes(path, bad);
  };
  if (holds_them()) return {};
  std::string error;
  if (bytes) {
    error = file_write_atomic(turn, *bytes);
  } else {
    FileReader reader;
    errno = 0;
    if (reader.open(path)) {
      error = file_copy_atomic(turn, reader);
    } else {
      error = errno != 0 ? std::strerror(errno) : "not a regular file";
    }
  }
  if (!error.empty()) return error;
  if (!holds_them()) return "the copy does not read back as written";
  poll_log_append("settings.json " + std::string(why.was) + "; kept as settings.json.bad");
  return {};
}

}  // namespace

Settings Settings::read(const std::filesystem::path& dir) {
  Settings settings;
  if (dir.empty()) return settings;
  const auto path = dir / "settings.json";
  auto result = file_read_result(path, kSettingsFileCap);
  if (!result.bytes) {
    if (result.too_large) {
      unreadable_clear(path);
      keep_too_large(path);
      return settings;
    }
    if (!result.missing) {
      settings.read_error_ = result.error;
      unreadable_note(path, result.error);
      return settings;
    }
    unreadable_clear(path);
    kept_clear(path);
    return settings;
  }
  unreadable_clear(path);
  std::string text = utf8_decode_lossy(*result.bytes);
  settings.not_utf8_ = !utf8_valid(*result.bytes);
  if (is_blank(text)) {
    kept_clear(path);
    return settings;
  }
  auto parsed = json_parse(strip_boms(text));
  if (!parsed) {
    const std::string& bytes = *result.bytes;
    keep_unparsable(path, KeptFile{bytes, std::nullopt}, kUnparsable,
                    [&](const FileWriteTurn& turn) { return file_write_atomic(turn, bytes); });
    return settings;
  }
  kept_clear(path);
  settings.text_ = std::move(text);
  settings.value_ = std::move(*parsed);
  return settings;
}

std::string settings_file_replace(const std::filesystem::path& dir, std::string_view text) {
  // Every later read would take it for a broken file and keep it aside.
  if (text.size() > kSettingsFileCap) return "the settings are larger than 1 MiB";
  const auto path = dir / "settings.json";
  // The file is checked and replaced in one turn of its writers: the bytes kept aside are
  // the bytes the write replaces.
  FileWriteTurn turn(path);
  const FileReadResult current = file_read_result(path, kSettingsFileCap);
  const Unsettled* why = nullptr;
  if (current.too_large) {
    why = &kTooLarge;
  } else if (!current.bytes && !current.missing) {
    return "settings.json could not be read (" + current.error +
           "); it is kept as it is until it can be read again";
  } else if (current.bytes) {
    why = unsettled_why(*current.bytes);
  }
  if (why != nullptr) {
    if (std::string error = keep_before_replace(turn, path, current.bytes, *why); !error.empty()) {
      return "settings.json " + std::string(why->holds) +
             " and could not be kept as settings.json.bad (" + error + ")";
    }
  }
  return file_write_atomic(turn, text);
}

std::filesystem::path settings_set_aside_take() {
  std::lock_guard lock(g_set_aside_mutex);
  return std::exchange(set_aside_last(), {});
}

Visibility Settings::visibility(std::string_view source) const {
  const SourceSpec* row = source_find(source);
  const std::string legacy = row != nullptr && row->name == source
                                 ? source_entry_get(row->index, &SourceEntry::legacy_visibility_key)
                                 : std::string();
  return provider_visibility_get(value_, source, legacy);
}

bool Settings::flag(std::string_view key) const {
  if (!value_.is_object()) return true;
  auto it = value_.find(key);
  return !(it != value_.end() && it->is_boolean() && !it->get<bool>());
}

std::optional<std::string> Settings::ntfy_topic() const {
  if (!value_.is_object()) return std::nullopt;
  auto it = value_.find("ntfyTopic");
  if (it == value_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Visibility provider_visibility_get(const json& settings, std::string_view name,
                                   std::string_view legacy_key) {
  if (settings.is_object()) {
    auto providers = settings.find("providers");
    if (providers != settings.end() && providers->is_object()) {
      auto entry = providers->find(std::string(name));
      if (entry != providers->end() && entry->is_string()) {
        if (auto v = visibility_parse(entry->get_ref<const std::string&>())) return *v;
      }
    }
    if (!legacy_key.empty()) {
      auto legacy = settings.find(legacy_key);
      if (legacy != settings.end() && legacy->is_boolean()) {
        return legacy->get<bool>() ? Visibility::auto_ : Visibility::hide;
      }
    }
  }
  return Visibility::auto_;
}

ReportSettings report_settings_read(const std::filesystem::path& dir) {
  const Settings settings = Settings::read(dir);
  ReportSettings out;
  out.reports_on = settings.error_reports();
  if (auto topic = settings.ntfy_topic()) out.mask_values.push_back(std::move(*topic));
  return out;
}

std::vector<std::string> scrub_values_read(const std::filesystem::path& data_dir) {
  return report_settings_read(data_dir).mask_values;
}

}  // namespace tally
