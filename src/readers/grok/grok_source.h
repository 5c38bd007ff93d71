// Grok as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Names Grok's row and fills its dispatcher entry: its detection and prerequisite (the tool is
// found), its reader, its reading mapping and its rules; registers the body of `grok_set`.
// Called once at start-up.
void grok_source_install();

}  // namespace tally
