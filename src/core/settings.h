// Reading settings.json, which the panel page writes whole. The native side never needs a
// key to exist and never fails on a bad file: it reads as "{}".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/source_kinds.h"
#include "util/json.h"

namespace tally {

// The text of settings.json in the folder, always valid JSON. An unparsable file is copied
// to settings.json.bad and logged, and "{}" is answered.
std::string settings_file_read(const std::filesystem::path& dir);

// The parsed settings, or JSON null when they do not parse.
json settings_load(const std::filesystem::path& dir);

// A source's visibility: settings.providers[name] when it is "auto", "show" or "hide";
// for "grok" the legacy boolean `grok` (false hides); else auto.
Visibility provider_visibility_get(const json& settings, std::string_view name);

}  // namespace tally
