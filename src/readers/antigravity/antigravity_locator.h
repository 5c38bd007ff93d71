// Whether Antigravity is installed, and where its `agy` command is. Both look at files and
// the PATH only; nothing is run.
#pragma once

#include <optional>
#include <string>

namespace tally {

// The `agy` command: ~/.gemini/bin/agy, then ~/.local/bin/agy (each counting when it
// exists), then the first executable "agy" in the PATH folders.
std::optional<std::string> agy_exe_find();

// True when ~/.antigravity or ~/.gemini/antigravity exists, or agy_exe_find finds the command.
// Places under the home folder are checked only when an absolute home folder is known.
bool antigravity_installed();

}  // namespace tally
