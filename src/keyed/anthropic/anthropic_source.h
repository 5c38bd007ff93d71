// The anthropic source's entry in the dispatcher table.
#pragma once

namespace tally {

// Fills the source's entry with what it has so far: its help links. Called once at start-up.
void anthropic_source_install();

}  // namespace tally
