// Every source's install, in one table: start-up calls sources_install() once.
#pragma once

namespace tally {

// Runs each source's install, which fills the source's dispatcher entry (and, for Claude
// Code, the refresh pass's hooks).
void sources_install();

}  // namespace tally
