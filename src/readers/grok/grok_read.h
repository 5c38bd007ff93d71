// Reading Grok's limits: start the Grok command-line tool as a JSON-RPC agent on its
// standard input and output, ask it to initialize and then for the billing configuration,
// and stop it again, together with everything it started.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "util/outcome.h"

namespace tally {

// How long a read waits at each step.
struct GrokWaits {
  // The initialize answer of the first start since the program started (the tool may
  // update or unpack itself then), and of every later start.
  std::chrono::milliseconds first_initialize{30000};
  std::chrono::milliseconds initialize{15000};
  std::chrono::milliseconds billing{4000};
  // For the tool to end after it was killed, and for the rest of its stderr after a failure.
  std::chrono::milliseconds stderr_rest{300};
};

// Set by the first read since the program started.
std::atomic<bool>& grok_first_run();

// The fixed places the tool is looked for first, in order: ~/.grok/bin/grok, ~/.local/bin/grok
// and the bin folder of npm's configured global prefix (tool_exe_candidates).
std::vector<std::string> grok_exe_candidates();

// Every tool's search (tool_exe_find in run/exe_finder.h) for "grok".
std::optional<std::string> grok_exe_find();

// Runs `grok --no-auto-update agent --no-leader stdio` in the temporary folder with this
// program's environment and reads the Grok answer (see grok_billing.h). Errors: "Grok CLI is
// not installed", "grok: {system error}" (start or write), "grok timed out (initialize)",
// "grok timed out (billing)", "grok closed before answering", and the texts of
// grok_error_text and grok_billing_parse. A failed exchange (everything up to the billing
// answer) writes "grok-read failed: {error}; stderr=\"{the end of the tool's stderr}\"" to
// poll.log. Callers hold the command-line permit around it.
Outcome grok_read(const GrokWaits& waits = {});

}  // namespace tally
