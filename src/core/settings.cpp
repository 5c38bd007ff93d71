#include "core/settings.h"

#include "core/poll_log.h"
#include "util/files.h"
#include "util/utf8.h"

namespace tally {

std::string settings_file_read(const std::filesystem::path& dir) {
  const auto path = dir / "settings.json";
  auto bytes = file_read(path);
  if (!bytes) return "{}";
  std::string text = utf8_decode_lossy(*bytes);
  if (is_blank(text)) return "{}";
  if (!json_parse(strip_boms(text))) {
    auto bad = path;
    bad += ".bad";
    file_write_atomic(bad, *bytes);
    poll_log_append("settings.json was not readable; kept as settings.json.bad");
    return "{}";
  }
  return text;
}

json settings_load(const std::filesystem::path& dir) {
  auto parsed = json_parse(strip_boms(settings_file_read(dir)));
  return parsed ? *parsed : json(nullptr);
}

Visibility provider_visibility_get(const json& settings, std::string_view name) {
  if (settings.is_object()) {
    auto providers = settings.find("providers");
    if (providers != settings.end() && providers->is_object()) {
      auto entry = providers->find(std::string(name));
      if (entry != providers->end() && entry->is_string()) {
        if (auto v = visibility_parse(entry->get_ref<const std::string&>())) return *v;
      }
    }
    if (name == "grok") {
      auto legacy = settings.find("grok");
      if (legacy != settings.end() && legacy->is_boolean()) {
        return legacy->get<bool>() ? Visibility::auto_ : Visibility::hide;
      }
    }
  }
  return Visibility::auto_;
}

}  // namespace tally
