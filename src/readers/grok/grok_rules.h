// Grok's own rules in the generic steps of a refresh pass.
#pragma once

namespace tally {

// Sets Grok's rules in its dispatcher entry: the missing tool until a reader is there, a
// failed read is logged to poll.log and reported, a sign-in error drops the last value,
// and the value shows its age as `ageSeconds`. Called once at start-up.
void grok_rules_install();

}  // namespace tally
