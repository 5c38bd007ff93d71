// Grok as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Grok's dispatcher entry: its detection and prerequisite (the tool is found), its
// reader, its reading mapping and its rules. Called once at start-up.
void grok_source_install();

}  // namespace tally
