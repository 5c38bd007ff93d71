// The one context that every error report carries: the program's version, the system,
// the page language and the data folder. Set-up fills it; until the data folder is set,
// no report is recorded. Beside it, the reader of what reports need of the user's settings.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tally {

struct ErrorReportContext {
  std::string version;
  std::string os;
  std::string arch;
  std::string lang;
  std::optional<std::filesystem::path> data_dir;
};

// Holds the context lock while it lives; writers assign fields through it and let it go.
class ErrorContextGuard {
 public:
  ErrorReportContext& operator*() const { return *context_; }
  ErrorReportContext* operator->() const { return context_; }

 private:
  friend ErrorContextGuard error_context_lock();
  friend std::optional<ErrorContextGuard> error_context_try_lock(std::chrono::milliseconds);
  ErrorContextGuard(std::unique_lock<std::timed_mutex> lock, ErrorReportContext* context)
      : lock_(std::move(lock)), context_(context) {}
  std::unique_lock<std::timed_mutex> lock_;
  ErrorReportContext* context_;
};

ErrorContextGuard error_context_lock();

// For the crash path: gives up after `limit` rather than wait on a lock that the crashed
// thread may still hold.
std::optional<ErrorContextGuard> error_context_try_lock(std::chrono::milliseconds limit);

// What reports and the scrubber need of the settings in a data folder, read each time a report
// is made or a text scrubbed: whether reports may go out, and the texts every scrub hides.
struct ReportSettings {
  bool reports_on = true;
  std::vector<std::string> mask_values;
};
using ReportSettingsReader = ReportSettings (*)(const std::filesystem::path& data_dir);

// Set-up hands over the settings reader. Without one, reports are on and nothing is masked,
// as with a data folder that has no settings file.
void report_settings_reader_set(ReportSettingsReader reader);
ReportSettings report_settings_of(const std::filesystem::path& data_dir);

// Set-up's first filling: the version, os "linux", the machine's architecture and the data
// folder.
void error_context_set_up(const std::string& version, const std::filesystem::path& data_dir);

}  // namespace tally
