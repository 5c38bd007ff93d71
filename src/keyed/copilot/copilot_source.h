// GitHub Copilot as a source: what it puts into its dispatcher entry.
#pragma once

namespace tally {

// Fills GitHub Copilot's dispatcher entry: its detection check, prerequisite, reader and
// reading mapping. Called once at start-up.
void copilot_source_install();

}  // namespace tally
