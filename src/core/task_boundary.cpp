/*
 * Runs task bodies so that any exception stops here. Its message is scrubbed, written to poll.log
 * under the source's or the caller's name, and turned into a failed Outcome or into false.
 */
#include "core/task_boundary.h"

#include <exception>

#include "core/dispatcher.h"
#include "core/poll_log.h"
#include "core/source_table.h"
#include "reports/scrub.h"

namespace tally {

namespace {

// What the exception in flight says; call only inside a catch block.
std::string exception_what() {
  try {
    // Rethrowing the exception being handled reads its message; when none is being handled,
    // `throw;` ends the program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void exception_log(std::string_view where, const std::string& what) {
  poll_log_append(std::string(where) + "=exception " + text_scrub(what));
}

}  // namespace

std::string source_exception_text(std::size_t source) {
  exception_log(source_table().at(source).name, exception_what());
  return source_throw_text(source);
}

Outcome source_task_run(std::size_t source, const std::function<Outcome()>& body) {
  try {
    return body();
  } catch (...) {
    // source_exception_text rethrows, which works only because this call runs inside the handler.
    return Outcome::failure(source_exception_text(source));
  }
}

bool task_run_logged(std::string_view where, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    exception_log(where, exception_what());
    return false;
  }
}

}  // namespace tally
