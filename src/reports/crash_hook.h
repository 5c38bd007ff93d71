// Turns a crash of any thread into an error report of kind "panic": kept in
// error-report-pending.json and given up to 3 seconds to upload before the process ends.
// Crashes are uncaught exceptions (std::terminate), fatal_error() and fatal signals.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace tally {

struct CrashInfo {
  std::optional<std::string> payload;            // the crash's text, when it has one
  std::optional<std::source_location> location;  // where it happened, when known
};

// Reports one crash from the crashing thread. The work runs on the crash helper thread;
// this thread waits for it a bounded time and never takes a lock itself. A crash on the
// "errreport" thread, a second crash on a thread already in the hook, and a crash before
// set-up are not reported. Does not end the process: its callers do.
void panic_hook(const CrashInfo& info);

// Installs the crash hook once, as the first step of start-up: the terminate handler in
// force so far is kept and called after the report, the crash helper starts and the fatal
// signals are handled.
void panic_hook_install();

// Ends the process on an internal fatal error: reports it as a crash with the caller's
// source location, writes it to standard error and aborts.
[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location location = std::source_location::current());

}  // namespace tally
