// The Start now commands: `start_now` starts one target (plain or an extra account) and
// answers how it went; `start_now_state` tells the page which targets can be started.
#pragma once

#include <string_view>

#include "util/json.h"

namespace tally {

// Runs the start and answers {"code","model","outcome","reason"} (or only "outcome" when the
// start was refused or is already under way). Blocks until the run ends: a task body.
json start_now(std::string_view target);

// {"accounts"?, "agyConsent", "antigravity", "claudeCode", "codex"} with the words "ready",
// "signedOut" and "no".
json start_now_state();

// Hands the dispatcher the bodies of start_now, start_now_state and autostart_state.
void start_commands_install();

}  // namespace tally
