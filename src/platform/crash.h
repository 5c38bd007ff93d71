// The last moments of a crashing process: a helper thread that does the crash's work off
// the crashing thread, a per-thread mark that a crash is being handled, and handlers for
// the fatal signals on an alternate stack.
#pragma once

namespace tally::platform {

// Marks the calling thread as handling a crash; false when it already is. The mark stays:
// the process ends after a crash.
bool crash_flag_enter() noexcept;

using CrashJob = void (*)(void* data);

// Starts the crash helper thread once; later calls only answer whether it runs.
bool crash_helper_start();

// Runs job(data) on the crash helper and waits at most limit_ms (monotonic) for it to
// finish. Only one crash job runs at a time; another caller waits for its turn within its
// own limit. Async-signal-safe. False when there is no helper, when called on the helper
// itself, or when the limit passed.
bool crash_helper_run(CrashJob job, void* data, int limit_ms) noexcept;

// Called on the crash helper for a fatal signal, with the signal's name ("SIGSEGV") and the
// name of the thread that received it.
using FatalSignalJob = void (*)(const char* signal_name, const char* thread_name);

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that run on an
// alternate stack (given to the calling thread when it has none). A handler hands the
// crash to `job` through the crash helper and waits at most limit_ms, then passes the
// signal to the action that was installed before (the default one when that was to ignore
// it), so the process ends. A signal on a thread already handling a crash, or on the
// helper itself, goes straight to that action. Installs once; false when it could not.
bool fatal_signals_install(FatalSignalJob job, int limit_ms);

}  // namespace tally::platform
