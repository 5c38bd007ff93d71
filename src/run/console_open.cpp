#include "run/console_open.h"

#include "platform/process.h"
#include "run/child_env.h"
#include "run/exe_finder.h"
#include "util/env.h"

namespace tally {

namespace {

// Terminals that are looked for on the PATH, in order of preference.
constexpr const char* kTerminals[] = {"x-terminal-emulator", "gnome-terminal", "konsole",
                                      "xfce4-terminal", "xterm"};

// The option after which a terminal takes the command to run as separate arguments. Most use
// "-e"; gnome-terminal's and xfce4-terminal's "-e" take one string that they split themselves.
const char* command_option(const std::string& terminal) {
  std::string base = terminal.substr(terminal.find_last_of('/') + 1);
  if (base == "gnome-terminal") return "--";
  if (base == "xfce4-terminal") return "-x";
  return "-e";
}

std::vector<std::string> terminals_find() {
  std::vector<std::string> found;
  if (auto chosen = env_text("TERMINAL"); chosen && !chosen->empty()) {
    if (chosen->find('/') != std::string::npos) {
      found.push_back(*chosen);
    } else if (auto hit = exe_candidates_find({}, {*chosen})) {
      found.push_back(*hit);
    }
  }
  for (const char* name : kTerminals) {
    if (auto hit = exe_candidates_find({}, {name})) found.push_back(*hit);
  }
  return found;
}

}  // namespace

std::optional<std::string> console_command_open(
    const std::string& program, const std::vector<std::string>& args,
    const std::optional<std::pair<std::string, std::string>>& pair) {
  std::optional<std::string> error = "no terminal found";
  for (const auto& terminal : terminals_find()) {
    std::vector<std::string> argv{command_option(terminal), program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildCommand command = child_command_new(terminal, std::move(argv));
    if (pair) command.env_set(pair->first, pair->second);
    command.out = platform::Stdio::null;
    platform::SpawnResult started = child_command_spawn(command);
    if (started.error != 0) {
      error = platform::error_text(started.error);
      continue;
    }
    started.child.detach();
    return std::nullopt;
  }
  return error;
}

}  // namespace tally
