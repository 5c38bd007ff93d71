// Finding Claude Code's command-line tool. Every Claude Code run and the detection of
// installed tools search again; nothing is cached.
//
// The search, first hit wins:
//   1. fixed places where the tool's own installers and npm put it:
//        ~/.local/bin/claude       (the tool's own installer)
//        ~/.claude/local/claude    (its per-user npm copy)
//        <npm global prefix>/bin/claude, when a prefix is configured (NPM_CONFIG_PREFIX,
//                                  npm_config_prefix, else "prefix" in ~/.npmrc)
//      each counting when it exists;
//   2. the absolute folders of PATH, in order: the first regular file "claude" with the
//      execute bit;
//   3. the global bin folders of node version managers (nvm, newest node first; fnm; volta;
//      pnpm; bun), for a program started from the desktop without the login shell's PATH;
//   4. /usr/local/bin/claude, then /usr/bin/claude (executable regular files), for a program
//      started with a PATH that leaves them out.
// The per-user places come before PATH because a desktop session's PATH often lacks them;
// the system folders come after it, so a PATH the user chose wins over a system copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tally {

// The folders checked last.
inline constexpr const char* kClaudeSystemDirs[] = {"/usr/local/bin", "/usr/bin"};

// npm's global prefix as configured for the user: NPM_CONFIG_PREFIX, npm_config_prefix, then
// the last "prefix" line of ~/.npmrc ("~/" at its start stands for the home folder). Only an
// absolute folder counts; nothing when none is configured (npm then uses its built-in prefix,
// whose bin folder is /usr/local/bin or /usr/bin).
std::optional<std::string> npm_prefix_get();

// The fixed places of step 1, in order. Places under the home folder are left out when there
// is no absolute home folder.
std::vector<std::string> claude_exe_candidates();

// The whole search above; nothing when the tool is not found.
std::optional<std::string> claude_exe_find();

}  // namespace tally
