// Manus as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills Manus's dispatcher entry: found when its credential slot is known to hold a key,
// read with the stored key (none: the pass skips it quietly), and mapped with its reading.
// Also gives the key commands the request that tests a pasted key. Called once at start-up.
void manus_source_install();

}  // namespace tally
