// Kiro as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Kiro's dispatcher entry: its detection and prerequisite (the tool is found), its
// reader and its reading mapping. Called once at start-up.
void kiro_source_install();

}  // namespace tally
