// Start-up: the one-time set-up of the shell once the main loop runs, and the small reads
// of the settings and files it needs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tally {

// False only when settings.json holds an object whose `key` is the boolean false.
bool settings_flag_read(const std::filesystem::path& data_dir, std::string_view key);

// Whether panel-position.json holds a saved position (`lx`/`ly`, else `x`/`y`, numbers).
bool panel_position_saved(const std::filesystem::path& data_dir);

// Installs every command body the program has, and the page events sink.
void commands_install();

// The set-up hook, on the main thread with the shell installed: report context, window
// flags, panel, dock, tray, first run, start at log-in once, the long-running tasks. Answers
// "" or, when the tray icon could not be made (the program cannot run without it), a text
// that carries the shell's own error; nothing after the tray is then set up.
std::string app_setup(const std::string& version);

}  // namespace tally
