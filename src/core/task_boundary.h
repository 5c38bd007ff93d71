// Where exceptions stop: a task body, a source's check or a whole pass runs inside one of
// these, and whatever it throws is written to poll.log and turned into a value.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "util/outcome.h"

namespace tally {

// Call only inside a catch block: writes "<name>=exception <what>" to poll.log and answers
// the text the source shows when one of its checks or reads threw.
std::string source_exception_text(std::size_t source);

// Runs `body`; an exception that escapes it becomes the source's throw text.
Outcome source_task_run(std::size_t source, const std::function<Outcome()>& body);

// Runs `body`; an exception that escapes it is written to poll.log as
// "<where>=exception <what>". Answers false when it threw.
bool task_run_logged(std::string_view where, const std::function<void()>& body);

}  // namespace tally
