// Sends finished report records to the ingest service, each on a thread of its own, and
// resends at start a crash report that the previous run could not send.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tally {

struct UploadOutcome {
  bool ok = false;
  std::string error;  // why it failed; goes nowhere but tests
};

using ReportUploader = std::function<UploadOutcome(const std::string& report_text)>;

// How a hand-off to the sender ended for the caller.
enum class HandOff {
  kNotStarted,  // the sender thread could not be started
  kStarted,     // started; the caller did not wait
  kSucceeded,   // the upload succeeded within the wait limit
  kFailed,      // the upload failed within the wait limit
  kNoOutcome,   // the wait limit passed, or the sender ended without an outcome
};

// Starts a detached "errreport" thread that runs the uploader on the text and, on
// success, deletes the pending file when one is given. Returns at once without a wait
// limit; with one, when the outcome arrives or the limit (monotonic) has passed.
HandOff error_report_thread_spawn(std::string report_text, ReportUploader uploader,
                                  std::optional<std::chrono::milliseconds> wait_limit,
                                  std::optional<std::filesystem::path> pending_path);

// The uploader every report uses.
UploadOutcome error_report_thread_body(const std::string& report_text);

// POSTs the text as JSON to the ingest endpoint: a 2xx answer is success, anything else
// a failure "HTTP {status}: {first 200 characters of the body}" or the transport's error.
UploadOutcome error_report_upload(const std::string& report_text);

// The start-up work: completes the os text of the report context, then reads, deletes and
// (when reports are on and it is JSON) resends the pending crash report once.
void errreport_init(const std::filesystem::path& data_dir);

// Runs errreport_init on a thread named "errreport-init"; false when it cannot start.
bool errreport_init_thread_spawn(const std::filesystem::path& data_dir);

// The base address of the ingest service; empty means none is configured and every
// upload fails without using the network. Defaults to the build's configured address.
void report_endpoint_base_set(std::string base);
std::string report_endpoint_base();

// The total time limit of one upload (5 seconds unless a test shortens it).
void report_upload_time_limit_set(std::chrono::milliseconds limit);

}  // namespace tally
