// Tallymere's entry point: the crash hook first, then the error-report context, then the
// refresh loop until the program is asked to stop.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "core/app_paths.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "reports/crash_hook.h"
#include "reports/error_context.h"
#include "reports/report_sender.h"
#include "util/http.h"

int main() {
  // Interrupt and terminate end the loop through a thread of their own; every thread
  // started from here on inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  tally::panic_hook_install();
  tally::http_global_init();
  tally::StopSignal stop;
  std::thread([&stop, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    stop.request();
  }).detach();

  const auto data_dir = tally::data_dir_get();
  tally::error_context_set_up(TALLYMERE_VERSION, data_dir);
  tally::errreport_init_thread_spawn(data_dir);

  std::printf("Tallymere %s: reading usage every minute; log in %s\n", TALLYMERE_VERSION,
              (tally::log_dir_get() / "poll.log").c_str());
  std::fflush(stdout);

  tally::command_ready();
  tally::refresh_loop(std::chrono::seconds(60), stop);
  return 0;
}
