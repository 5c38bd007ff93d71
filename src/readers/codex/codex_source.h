// Codex as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Codex's dispatcher entry: its detection check, the read of the usual account, its
// reading mapping and its rules in the pass. Called once at start-up.
void codex_source_install();

}  // namespace tally
