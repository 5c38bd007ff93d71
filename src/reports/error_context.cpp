/*
 * Holds the single report context behind a timed mutex and the settings reader behind an atomic
 * pointer. Every access to the context goes through a guard that keeps the lock for as long as it
 * lives.
 */
#include "reports/error_context.h"

#include <sys/utsname.h>

#include <atomic>

namespace tally {

namespace {

std::timed_mutex g_context_mutex;
std::atomic<ReportSettingsReader> g_settings_reader{nullptr};

ErrorReportContext& context() {
  static ErrorReportContext instance;
  return instance;
}

std::string machine_arch() {
  utsname names{};
  // When uname fails, the architecture falls back to "x86_64".
  if (::uname(&names) != 0) return "x86_64";
  return names.machine;
}

}  // namespace

ErrorContextGuard error_context_lock() {
  return ErrorContextGuard(std::unique_lock(g_context_mutex), &context());
}

std::optional<ErrorContextGuard> error_context_try_lock(std::chrono::milliseconds limit) {
  std::unique_lock lock(g_context_mutex, std::defer_lock);
  if (!lock.try_lock_for(limit)) return std::nullopt;
  return ErrorContextGuard(std::move(lock), &context());
}

void error_context_set_up(const std::string& version, const std::filesystem::path& data_dir) {
  std::string arch = machine_arch();
  // uname runs before the lock is taken, so the lock is held only for the assignments.
  auto guard = error_context_lock();
  guard->version = version;
  guard->os = "linux";
  guard->arch = arch;
  guard->data_dir = data_dir;
}

void report_settings_reader_set(ReportSettingsReader reader) { g_settings_reader = reader; }

ReportSettings report_settings_of(const std::filesystem::path& data_dir) {
  const ReportSettingsReader reader = g_settings_reader.load();
  return reader == nullptr ? ReportSettings{} : reader(data_dir);
}

}  // namespace tally
