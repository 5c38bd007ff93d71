// JetBrains AI as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills JetBrains AI's dispatcher entry: its detection and prerequisite (a quota file is
// there), its reader and its reading mapping. Called once at start-up.
void jetbrains_source_install();

}  // namespace tally
