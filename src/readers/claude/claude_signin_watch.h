// What the usual Claude Code account (the tool's own folder) is signed in as: the watcher that
// refreshes its record, and the JSON form of the usual sign-in records that the snapshot and
// the accounts view show beside the extra accounts.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "run/default_signins.h"
#include "util/json.h"

namespace tally {

// Null for no text, else the text.
ordered_json opt_string_to_json(const std::optional<std::string>& text);

// Null for a record never checked, else {"email": text or null, "plan": text or null}.
ordered_json signin_record_json(const std::optional<SigninRecord>& record);

// True while the watcher runs: the pass exchanges it before it starts one, the watcher clears
// it when it ends, so at most one runs.
std::atomic<bool>& default_signin_watch_flag();

// Asks the tool how its own folder is signed in (20 seconds at most) and replaces the Claude
// Code record: e-mail and plan when signed in with the web subscription, none otherwise (also
// when the tool gave no answer). A subscription sign-in starts a pass. Clears the watch flag.
void claude_signin_watch();

}  // namespace tally
