// Reading settings.json, which the panel page writes whole. The native side never needs a
// key to exist and never fails on a bad file: it reads as "{}". The file is read and parsed
// once per use into a Settings value, whose accessors answer what each part needs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/source_kinds.h"
#include "reports/error_context.h"
#include "util/json.h"

namespace tally {

// The most a settings file holds: the page writes a few kilobytes. A larger file is not
// settings; it is never read whole, nor held.
constexpr std::size_t kSettingsFileCap = 1 << 20;

class Settings {
 public:
  // No file: every setting at its default.
  Settings() = default;

  // Reads settings.json in the folder (an empty folder has no file). A missing or blank
  // file reads as "{}". An unparsable file, or one larger than kSettingsFileCap (which is
  // not read, but copied piece by piece), is copied to settings.json.bad and logged with
  // what became of the copy, and reads as "{}"; the same file, unchanged, is not copied or
  // logged again by later reads of any part of the program, a different one is. The copy
  // replaces a link at settings.json.bad's name, and is not made when settings.json.bad is
  // settings.json's own file. A file that exists but cannot be read (no
  // permission, a folder or a FIFO of that name, an I/O error) also reads as "{}", is marked
  // unreadable and must not be written over; the first such read is logged and reported.
  // Bytes that are not UTF-8 read as U+FFFD.
  static Settings read(const std::filesystem::path& dir);

  // The file's text as read, always valid JSON; a leading byte-order mark stays.
  const std::string& text() const { return text_; }
  // The parsed settings: an object, another JSON value, or "{}" for no usable file.
  const json& value() const { return value_; }

  // The file exists but could not be read; `read_error` tells why.
  bool unreadable() const { return !read_error_.empty(); }
  const std::string& read_error() const { return read_error_; }
  // The file's bytes were not all UTF-8: text() holds U+FFFD in their place, so writing the
  // settings back would lose them.
  bool not_utf8() const { return not_utf8_; }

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
  bool not_utf8_ = false;
};

// Writes settings.json in the folder whole with the text (at most kSettingsFileCap bytes).
// A file there that is not settings (bytes that are not UTF-8, text that does not parse, a
// JSON value that is not an object, a file past the cap) is kept as settings.json.bad first,
// exactly, unless that copy holds it already, and logged; the copy replaces a link at that
// name. When it cannot be kept, or the copy would be the file itself, nothing is written. A
// file that exists but cannot be read is not written over either. The check and the replace
// take one turn of the file's writers. Answers the error, empty on success.
std::string settings_file_replace(const std::filesystem::path& dir, std::string_view text);

// The settings.json.bad copy a read made since the last call, once: set when a read found
// settings.json unparsable, so the defaults take over, and really wrote its new bytes aside
// (not when the copy failed), so the panel can tell the user where the old file went.
// Empty when none.
std::filesystem::path settings_set_aside_take();

// A source's visibility: settings.providers[name] when it is "auto", "show" or "hide";
// else, for a source with a legacy key, that key's boolean (false hides); else auto.
Visibility provider_visibility_get(const json& settings, std::string_view name,
                                   std::string_view legacy_key = {});

// What error reports need of the folder's settings: the errorReports switch, and the ntfy topic
// as the one mask value when it is a text. Set-up hands this to the reports.
ReportSettings report_settings_read(const std::filesystem::path& dir);

// The values every scrub masks, of settings.json in the data folder.
std::vector<std::string> scrub_values_read(const std::filesystem::path& data_dir);

}  // namespace tally
