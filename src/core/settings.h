// Reading settings.json, which the panel page writes whole. The native side never needs a
// key to exist and never fails on a bad file: it reads as "{}". The file is read and parsed
// once per use into a Settings value, whose accessors answer what each part needs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/source_kinds.h"
#include "util/json.h"

namespace tally {

class Settings {
 public:
  // No file: every setting at its default.
  Settings() = default;

  // Reads settings.json in the folder (an empty folder has no file). A missing or blank
  // file reads as "{}". An unparsable file is copied to settings.json.bad and logged, and
  // reads as "{}". A file that exists but cannot be read (no permission, a folder or a FIFO
  // of that name, an I/O error) also reads as "{}", is marked unreadable and must not be
  // written over; the first such read is logged and reported.
  static Settings read(const std::filesystem::path& dir);

  // The file's text as read, always valid JSON; a leading byte-order mark stays.
  const std::string& text() const { return text_; }
  // The parsed settings: an object, another JSON value, or "{}" for no usable file.
  const json& value() const { return value_; }

  // The file exists but could not be read; `read_error` tells why.
  bool unreadable() const { return !read_error_.empty(); }
  const std::string& read_error() const { return read_error_; }

  // A source's visibility (see provider_visibility_get).
  Visibility visibility(std::string_view source) const;
  // False only when the settings are an object whose `key` is the boolean false.
  bool flag(std::string_view key) const;
  bool error_reports() const { return flag("errorReports"); }
  bool on_top() const { return flag("onTop"); }
  bool dock() const { return flag("dock"); }
  // The ntfy topic when it is a text.
  std::optional<std::string> ntfy_topic() const;

 private:
  std::string text_ = "{}";
  json value_ = json::object();
  std::string read_error_;
};

// A source's visibility: settings.providers[name] when it is "auto", "show" or "hide";
// else, for a source with a legacy key, that key's boolean (false hides); else auto.
Visibility provider_visibility_get(const json& settings, std::string_view name,
                                   std::string_view legacy_key = {});

}  // namespace tally
