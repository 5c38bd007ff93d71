// Codex as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Codex's dispatcher entry with its reading mapping. Called once at start-up.
void codex_source_install();

}  // namespace tally
