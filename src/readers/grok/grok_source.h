// Grok as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Grok's dispatcher entry with its reading mapping. Called once at start-up.
void grok_source_install();

}  // namespace tally
