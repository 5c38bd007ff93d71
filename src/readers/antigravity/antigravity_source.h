// Antigravity as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Antigravity's dispatcher entry with its detection check, its reader and its reading
// mapping. Called once at start-up.
void antigravity_source_install();

}  // namespace tally
