// Opening a tool in a terminal window of its own, for sign-ins the user completes there.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tally {

// Starts program with args in a new terminal window and returns without waiting. The terminal
// is $TERMINAL, else the first of x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal
// and xterm found on the PATH; it gets the inherited environment plus the optional pair, and
// the command as an argument list (never a shell string). Answers nothing on success, else the
// system's error text of the last terminal that failed to start, or "no terminal found".
std::optional<std::string> console_command_open(
    const std::string& program, const std::vector<std::string>& args,
    const std::optional<std::pair<std::string, std::string>>& pair);

}  // namespace tally
