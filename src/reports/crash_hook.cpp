#include "reports/crash_hook.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <string>

#include "platform/crash.h"
#include "platform/thread.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/report_sender.h"

namespace tally {

namespace {

using std::chrono::milliseconds;

// The crash report waits this long for its upload; the crashing thread allows the helper
// a little more for building and writing the report.
constexpr milliseconds kUploadWait{3000};
constexpr int kCrashWaitMs = 3500;
// A lock that cannot be had in this time is taken to be held by the crashed thread.
constexpr milliseconds kLockLimit{1000};

std::atomic<std::terminate_handler> g_previous_terminate{nullptr};

struct CrashJob {
  std::string message;
  std::string stack;
  std::string place;
};

void crash_record(const CrashJob& job) {
  if (job.place == "errreport") return;  // a crash of the sender never reports itself
  ErrorReportRequest request;
  {
    auto guard = error_context_try_lock(kLockLimit);
    if (!guard) return;
    request.context = **guard;
  }
  if (!request.context.data_dir) return;  // a crash before set-up
  request.today = today_ymd_text();
  request.kind = "panic";
  request.message = job.message;
  request.stack = job.stack;
  request.where = job.place;
  request.check_expected = false;
  request.write_pending = true;
  request.wait_limit = kUploadWait;
  request.uploader = error_report_thread_body;
  request.lock_limit = kLockLimit;
  error_report_record(request);
}

void crash_job_run(void* data) {
  try {
    crash_record(*static_cast<const CrashJob*>(data));
  } catch (...) {
  }
}

void fatal_signal_run(const char* signal_name, const char* thread_name) {
  try {
    crash_record(CrashJob{std::string("signal ") + signal_name, std::string(), thread_name});
  } catch (...) {
  }
}

[[noreturn]] void on_terminate() {
  CrashInfo info;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      info.payload = e.what();
    } catch (...) {
    }
  }
  panic_hook(info);
  std::terminate_handler previous = g_previous_terminate.load();
  if (previous != nullptr) previous();
  std::abort();
}

}  // namespace

void panic_hook(const CrashInfo& info) {
  if (!platform::crash_flag_enter()) return;
  try {
    std::string place = platform::thread_name_get();
    if (place == "errreport") return;
    std::string stack;
    if (info.location) {
      stack = "at " + std::string(info.location->file_name()) + ":" +
              std::to_string(info.location->line()) + ":" + std::to_string(info.location->column());
    }
    // Kept alive past a give-up: the helper may still be using it while the process ends.
    auto* job = new CrashJob{info.payload.value_or("panic"), std::move(stack), std::move(place)};
    platform::crash_helper_start();
    platform::crash_helper_run(crash_job_run, job, kCrashWaitMs);
  } catch (...) {
  }
}

void panic_hook_install() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::crash_helper_start();
    std::terminate_handler previous = std::set_terminate(on_terminate);
    if (previous != on_terminate) g_previous_terminate.store(previous);
    platform::fatal_signals_install(fatal_signal_run, kCrashWaitMs);
  });
}

void fatal_error(std::string_view message, std::source_location location) {
  panic_hook(CrashInfo{std::string(message), location});
  std::string line = "fatal error: " + std::string(message) + " at " + location.file_name() + ":" +
                     std::to_string(location.line()) + ":" + std::to_string(location.column()) +
                     "\n";
  ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  (void)written;
  std::abort();
}

}  // namespace tally
