// The program's one text log, poll.log: one line per event, the Unix time in seconds, a
// space and the message. Callers pass error texts through text_scrub before they log them.
#pragma once

#include <cstdint>
#include <string_view>

namespace tally {

// The size at which poll.log becomes poll.log.1 (in place of the one before) and a new
// poll.log begins, so the two stay near twice this however long the program runs. A day
// writes some 160 KB, near 2 MB when failures repeat long error texts: the two hold at least
// four such days.
constexpr std::uintmax_t kPollLogBytesMax = std::uintmax_t{4} << 20;

// Appends one line with a single write; every failure is silent. Only a regular file named
// poll.log is written: a link in its place is not followed. Where poll.log cannot become
// poll.log.1 (a folder there, say), it keeps its newest lines instead, and says so once per
// run.
void poll_log_append(std::string_view message);

}  // namespace tally
