// The kimi source's entry in the dispatcher table.
#pragma once

namespace tally {

// Fills the source's entry: key detection, prerequisite, read, reading and help links.
// Called once at start-up.
void kimi_source_install();

}  // namespace tally
