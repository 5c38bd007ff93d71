#include "core/settings.h"

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "core/dispatcher.h"
#include "core/file_aside.h"
#include "core/poll_log.h"
#include "core/source_table.h"
#include "util/files.h"
#include "util/utf8.h"

namespace tally {

namespace {

// The files whose last read found them there but unreadable: the first such read is logged,
// and a later read that gets through clears the mark.
std::mutex g_unreadable_mutex;
std::set<std::string>& unreadable_files() {
  static auto* files = new std::set<std::string>();
  return *files;
}

void unreadable_clear(const std::filesystem::path& path) {
  std::lock_guard lock(g_unreadable_mutex);
  unreadable_files().erase(path.string());
}

// What the file's read failed on, in the words the panel, its refusals and the log share.
std::string unreadable_text(const std::string& error) {
  return "settings.json could not be read (" + error + ")";
}

// Logs the first read of an episode. It is not reported: while the file cannot be read the
// user's choice of reports is not known, and reports are off (report_settings_read).
void unreadable_note(const std::filesystem::path& path, const std::string& error) {
  {
    std::lock_guard lock(g_unreadable_mutex);
    if (!unreadable_files().insert(path.string()).second) return;
  }
  poll_log_append(unreadable_text(error) + "; running on defaults and keeping it");
}

// Why the bytes of settings.json are not settings, or nothing when they are (blank bytes hold
// nothing to keep, and read as "{}"). `parsed` gets the settings they hold, an object, when
// they are settings, and nothing when they are not.
const AsideWhy* settings_why(std::string_view bytes, std::optional<json>& parsed) {
  parsed.reset();
  if (!utf8_valid(bytes)) return &kAsideNotUtf8;
  if (is_blank(bytes)) {
    parsed = json::object();
    return nullptr;
  }
  parsed = json_parse(strip_boms(bytes));
  if (!parsed) return &kAsideUnparsable;
  if (parsed->is_object()) return nullptr;
  parsed.reset();
  return &kAsideNotAnObject;
}

// settings.json in the folder; its check leaves what it parsed in `parsed`, so that the
// settings of a file found fine are those of its last check.
AsideFile settings_aside_file(const std::filesystem::path& dir, std::optional<json>* parsed) {
  return AsideFile{dir / "settings.json", kSettingsFileCap,
                   [parsed](std::string_view bytes) { return settings_why(bytes, *parsed); }, "{}"};
}

}  // namespace

Settings Settings::read(const std::filesystem::path& dir) {
  Settings settings;
  if (dir.empty()) return settings;
  std::optional<json> parsed;
  const AsideFile file = settings_aside_file(dir, &parsed);
  AsideOutcome found = aside_read(file);
  if (found.found == AsideOutcome::Found::unreadable) {
    settings.read_error_ = found.error;
    settings.withheld_ = unreadable_text(found.error);
    unreadable_note(file.path, found.error);
    return settings;
  }
  unreadable_clear(file.path);
  if (found.found == AsideOutcome::Found::broken) {
    settings.broken_ = true;
    settings.withheld_ = std::move(found.error);
    if (found.kept_now) aside_notice_post(file.path, /*by_save=*/false);
    return settings;
  }
  if (found.found == AsideOutcome::Found::fine && !is_blank(found.bytes)) {
    settings.value_ = std::move(*parsed);
    settings.text_ = std::move(found.bytes);
  }
  return settings;
}

std::string settings_file_replace(const std::filesystem::path& dir, std::string_view text) {
  // Every later read would take it for a broken file and keep it aside.
  if (text.size() > kSettingsFileCap) return "the settings are larger than 1 MiB";
  return settings_file_update(dir, [&](const json&) { return std::string(text); });
}

std::string settings_file_update(const std::filesystem::path& dir,
                                 const std::function<std::string(const json& current)>& change) {
  std::optional<json> parsed;
  const AsideFile file = settings_aside_file(dir, &parsed);
  AsideOutcome found;
  {
    // The file is checked and replaced in one turn of its writers: the bytes kept aside are
    // the bytes the write replaces.
    FileWriteTurn turn(file.path);
    found = aside_before_write(turn, file);
    if (found.found == AsideOutcome::Found::broken && !found.error.empty()) return found.error;
    if (found.found != AsideOutcome::Found::unreadable) {
      if (found.found != AsideOutcome::Found::fine) parsed = json::object();
      const std::string text = change(*parsed);
      if (text.size() > kSettingsFileCap) return "the settings are larger than 1 MiB";
      if (std::string error = file_write_atomic(turn, text); !error.empty()) return error;
    }
  }
  if (found.found == AsideOutcome::Found::unreadable) {
    unreadable_note(file.path, found.error);
    return unreadable_text(found.error) + "; it is kept as it is until it can be read again";
  }
  if (found.found == AsideOutcome::Found::broken && found.kept_now) {
    aside_notice_post(file.path, /*by_save=*/true);
  }
  return {};
}

Visibility Settings::visibility(std::string_view source) const {
  const SourceSpec* row = source_find(source);
  const std::string legacy = row != nullptr && row->name == source
                                 ? source_entry_get(row->index, &SourceEntry::legacy_visibility_key)
                                 : std::string();
  return provider_visibility_get(value_, source, legacy);
}

bool Settings::flag(std::string_view key) const {
  auto it = value_.find(key);
  return !(it != value_.end() && it->is_boolean() && !it->get<bool>());
}

std::optional<std::string> Settings::ntfy_topic() const {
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
  if (settings.unreadable() || settings.broken()) {
    out.reports_on = false;
    return out;
  }
  out.reports_on = settings.error_reports();
  if (auto topic = settings.ntfy_topic()) out.mask_values.push_back(std::move(*topic));
  return out;
}

std::vector<std::string> scrub_values_read(const std::filesystem::path& data_dir) {
  return report_settings_read(data_dir).mask_values;
}

}  // namespace tally
