// The program's one text log, poll.log: one line per event, the Unix time in seconds, a
// space and the message. Callers pass error texts through text_scrub before they log them.
#pragma once

#include <string_view>

namespace tally {

// Appends one line with a single write; every failure is silent.
void poll_log_append(std::string_view message);

}  // namespace tally
