// Start at log-in through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/com.kestrelwick.ombrisca.desktop (XDG_CONFIG_HOME defaults to
// ~/.config) whose Exec= runs this program by its absolute path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tally::platform {

// One argument of an Exec= line, quoted and escaped as desktop entries require.
std::string desktop_exec_quote(std::string_view arg);

// The autostart entry's path; nothing when neither XDG_CONFIG_HOME nor HOME gives a folder.
std::optional<std::filesystem::path> autostart_entry_path();

// The entry that starts `program` at log-in.
std::string autostart_entry_text(std::string_view program);

// On: writes the entry for this program (atomically); off: removes it. "" or the failure text.
std::string autostart_write(bool on);

// Whether the entry exists; nothing when that cannot be told.
std::optional<bool> autostart_exists();

// Removes the temporary files of the entry's writes whose process ended before the rename;
// other files of the autostart folder stay.
void autostart_temp_files_remove();

}  // namespace tally::platform
