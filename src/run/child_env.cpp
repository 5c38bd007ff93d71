/*
 * Builds the command a child process runs and starts it: child_command_new copies this process's
 * whole environment, child_env_sanitize can replace that with a short list of passed-on names, and
 * child_command_spawn resolves a bare program name against the command's own PATH before handing
 * program, arguments, environment, folder and streams to platform::spawn.
 */
#include "run/child_env.h"

#include <algorithm>
#include <cerrno>

#include "run/exe_finder.h"
#include "util/env.h"
#include "util/utf8.h"

namespace tally {

void ChildCommand::env_set(const std::string& name, const std::string& value) {
  // Replaces the first entry with that name in place, keeping the order, else appends.
  for (auto& [n, v] : env) {
    if (n == name) {
      v = value;
      return;
    }
  }
  env.emplace_back(name, value);
}

ChildCommand child_command_new(std::string program, std::vector<std::string> args) {
  ChildCommand command;
  command.program = std::move(program);
  command.args = std::move(args);
  command.env = env()->all();
  return command;
}

void child_env_sanitize(ChildCommand& command, const std::optional<std::string>& extra_name) {
  // Rebuilt from nothing: an empty name, or a name or value that is not valid UTF-8, is dropped.
  command.env.clear();
  auto view = env();
  auto copy = [&](const std::string& name) {
    if (name.empty() || !utf8_valid(name)) return;
    auto value = view->get(name);
    if (value && utf8_valid(*value)) command.env_set(name, *value);
  };
  for (const char* name : {"HOME", "USER", "LOGNAME", "PATH", "TMPDIR", "LANG"}) copy(name);

  std::vector<std::string> lc, xdg;
  for (const auto& [name, value] : view->all()) {
    if (name.rfind("LC_", 0) == 0) lc.push_back(name);
    if (name.rfind("XDG_", 0) == 0) xdg.push_back(name);
  }
  for (auto* group : {&lc, &xdg}) {
    // Sorted without duplicates, so the LC_ and XDG_ names come in the same order on every run.
    std::sort(group->begin(), group->end());
    group->erase(std::unique(group->begin(), group->end()), group->end());
    for (const auto& name : *group) copy(name);
  }

  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                           "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
    copy(name);
  }
  if (extra_name) copy(*extra_name);
}

platform::SpawnResult child_command_spawn(const ChildCommand& command) {
  platform::SpawnOptions options;
  options.path = command.program;
  if (command.program.find('/') == std::string::npos) {
    std::optional<std::string> found;
    // The child's PATH is searched, not this process's; only its first PATH entry counts, and the
    // first directory with a match wins.
    for (const auto& [name, value] : command.env) {
      if (name != "PATH") continue;
      for (const auto& dir : path_dirs_split(value)) {
        found = path_dirs_search(dir, {command.program});
        if (found) break;
      }
      break;
    }
    // No PATH, or no match, fails with ENOENT without starting anything.
    if (!found) {
      platform::SpawnResult missing;
      missing.error = ENOENT;
      return missing;
    }
    options.path = *found;
  }
  options.argv.reserve(command.args.size() + 1);
  // argv[0] is the program as given, not the resolved path.
  options.argv.push_back(command.program);
  options.argv.insert(options.argv.end(), command.args.begin(), command.args.end());
  options.env.reserve(command.env.size());
  for (const auto& [name, value] : command.env) options.env.push_back(name + "=" + value);
  options.cwd = command.cwd;
  options.in = command.in;
  options.out = command.out;
  options.err = command.err;
  return platform::spawn(options);
}

}  // namespace tally
