// Start-up: the one-time set-up of the shell once the main loop runs, and the small reads
// of the settings and files it needs.
#pragma once

#include <filesystem>
#include <string_view>

namespace tally {

// Whether panel-position.json holds a saved position (`lx`/`ly`, else `x`/`y`, numbers).
bool panel_position_saved(const std::filesystem::path& data_dir);

// Installs every command body the program has, and the page events sink.
void commands_install();

// The set-up hook, on the main thread with the shell installed: report context, window
// flags, panel, dock, tray, first run, start at log-in once, the long-running tasks. False
// when the tray icon could not be made (the program cannot run without it).
bool app_setup(const std::string& version);

}  // namespace tally
