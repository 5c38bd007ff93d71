// A child process being prepared: program, arguments, the whole environment it will get and
// its working folder, plus the cleaner for runs that must not see this program's environment.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace tally {

// A variable the child gets on top of its cleaned environment, when it has a value: how a
// read points a tool at an extra account's folder; the usual account passes no value.
struct EnvPair {
  std::string name;
  std::optional<std::string> value;
};

struct ChildCommand {
  std::string program;  // a path, or a bare name looked up on the PATH of env below
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // everything the child will see
  std::string cwd;                                       // empty: this program's
  platform::Stdio in = platform::Stdio::null;
  platform::Stdio out = platform::Stdio::pipe;
  platform::Stdio err = platform::Stdio::null;

  // Sets a variable: replaces its value where it already is, else adds it at the end.
  void env_set(const std::string& name, const std::string& value);
};

// A command that inherits the environment as env() shows it.
ChildCommand child_command_new(std::string program, std::vector<std::string> args);

// Replaces the command's environment by a clean one: of the variables below, those set in
// env() with valid UTF-8 values, in this order:
//   HOME, USER, LOGNAME, PATH, TMPDIR, LANG,
//   every LC_* variable, then every XDG_* variable (each group in byte order of the names),
//   http_proxy, HTTP_PROXY, https_proxy, HTTPS_PROXY, no_proxy, NO_PROXY, all_proxy, ALL_PROXY,
// then extra_name under the same rule. Callers add further variables afterwards.
void child_env_sanitize(ChildCommand& command, const std::optional<std::string>& extra_name);

// Starts the command. A program without "/" is looked up on the PATH of the command's own
// environment (only regular files with the execute bit count); none found answers ENOENT.
platform::SpawnResult child_command_spawn(const ChildCommand& command);

}  // namespace tally
