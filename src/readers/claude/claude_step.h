// Claude Code's step of a refresh pass, its sign-in watcher, and the read the panel asks
// for when it opens. Claude Code reads on its own schedule; a pass never waits for it.
#pragma once

#include <filesystem>

namespace tally {

struct RefreshPass;

// Probes the sign-in after a start or a wake, seeds the in-memory cache from
// last-claude.json, starts a read when one is due (or the sign-in watcher while signed
// out), and fills Claude Code's fields of the pass's snapshot.
void claude_pass_step(RefreshPass& pass);

// When the panel is shown: forces a Claude Code read when it has no failures and its
// reading is older than two minutes, and starts a pass.
void claude_refresh_if_stale();

// Waits for Claude Code's sign-in and reads at once when it happens (started by a pass).
void claude_signin_wait(std::filesystem::path data_dir);

}  // namespace tally
