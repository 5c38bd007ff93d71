// Reading settings.json, which the panel page writes whole. The native side never needs a
// key to exist and never fails on a bad file: it reads as "{}". The file is read and parsed
// once per use into a Settings value, whose accessors answer what each part needs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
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
  // file reads as "{}". A file that is not settings (bytes that are not UTF-8, text that does
  // not parse, a JSON value that is not an object, a file past kSettingsFileCap, which is not
  // read) reads as "{}" and is kept as settings.json.bad, once for the file as it is, by the
  // routine of file_aside.h that every write of the file goes through too (the copy replaces
  // a link at its name; a file past the cap is linked there, or copied, before it leaves its name),
  // and the panel is told where it went (aside_notices_take). A file that exists but cannot be read
  // (no permission, a folder or a FIFO of that name, an I/O error, a link into a folder that is not
  // there) also reads as "{}", is marked unreadable and must not be written over; the first such
  // read is logged. A file that is not settings and could not be kept aside reads as "{}" too, and
  // each read tries the copy again.
  static Settings read(const std::filesystem::path& dir);

  // The file's text as read, always valid JSON; a leading byte-order mark stays.
  const std::string& text() const { return text_; }
  // The parsed settings: an object, "{}" for no usable file.
  const json& value() const { return value_; }

  // The file exists but could not be read; `read_error` tells why.
  bool unreadable() const { return !read_error_.empty(); }
  const std::string& read_error() const { return read_error_; }
  // The file is there but is not settings (kept aside, or to be): the defaults stand in for
  // choices that are not known.
  bool broken() const { return broken_; }
  // Why these defaults are not what the file holds, in the words the panel shows: the file
  // could not be read, or it is not settings and could not be kept aside. Empty when they are
  // (no file, a blank one, or one kept aside).
  const std::string& withheld() const { return withheld_; }

  // A source's visibility (see provider_visibility_get).
  Visibility visibility(std::string_view source) const;
  // False only when the settings' `key` is the boolean false.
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
  bool broken_ = false;
  std::string withheld_;
};

// Writes settings.json in the folder whole with the text (at most kSettingsFileCap bytes), in
// one turn of the file's writers. A file there that is not settings (as Settings::read tells)
// is kept as settings.json.bad first, unless that copy holds it already, and the panel is
// told where it went and that the change was saved. When it cannot be kept, or settings.json
// is settings.json.bad's own file, nothing is written; a file that exists but cannot be read
// is not written over either. Answers the error, empty on success.
std::string settings_file_replace(const std::filesystem::path& dir, std::string_view text);

// The same write, of the text that `change` makes of the settings the file holds under the
// writers' turn ("{}" when it is missing, or not settings and kept aside).
std::string settings_file_update(const std::filesystem::path& dir,
                                 const std::function<std::string(const json& current)>& change);

// A source's visibility: settings.providers[name] when it is "auto", "show" or "hide";
// else, for a source with a legacy key, that key's boolean (false hides); else auto.
Visibility provider_visibility_get(const json& settings, std::string_view name,
                                   std::string_view legacy_key = {});

// What error reports need of the folder's settings: the errorReports switch, and the ntfy topic
// as the one mask value when it is a text. Set-up hands this to the reports. While the file
// cannot be read, or is there but is not settings, the user's choice is not known and reports
// are off: nothing is sent or kept until it reads again.
ReportSettings report_settings_read(const std::filesystem::path& dir);

// The values every scrub masks, of settings.json in the data folder.
std::vector<std::string> scrub_values_read(const std::filesystem::path& data_dir);

}  // namespace tally
