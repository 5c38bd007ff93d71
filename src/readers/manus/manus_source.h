// Manus as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Manus's dispatcher entry with its reading mapping. Called once at start-up.
void manus_source_install();

}  // namespace tally
