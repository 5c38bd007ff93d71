/*
 * Delivers report texts on threads named "errreport" and completes the context's os text.
 * error_report_thread_spawn gives each text its own thread, which runs the uploader, removes the
 * pending file after a success and posts the outcome to a channel that the caller may wait on for
 * a bounded time. errreport_init runs once at start on its own thread and resends a report left
 * pending by an earlier run.
 */
#include "reports/report_sender.h"

#include <pthread.h>
#include <sys/utsname.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/thread.h"
#include "reports/error_context.h"
#include "reports/error_report.h"
#include "util/files.h"
#include "util/http.h"
#include "util/json.h"
#include "util/regex.h"
#include "util/utf8.h"

#ifndef TALLYMERE_REPORT_BASE_URL
// With an empty base, error_report_upload fails every report without sending until
// report_endpoint_base_set supplies one.
#define TALLYMERE_REPORT_BASE_URL ""
#endif

namespace tally {

namespace {

constexpr std::size_t kSenderStack = 2u << 20;
constexpr std::string_view kIngestPath = "/functions/v1/apperr-ingest";
constexpr std::string_view kVersionPattern = R"re(\d+\.\d+\.\d+)re";

std::mutex g_sender_settings_mutex;
std::string g_endpoint_base = TALLYMERE_REPORT_BASE_URL;
std::chrono::milliseconds g_upload_limit{5000};

// The one message an "errreport" thread sends back to a caller that waits.
struct SenderChannel {
  std::mutex mutex;
  std::condition_variable done;
  // Empty when the uploader threw, which the waiter reads as kNoOutcome.
  std::optional<bool> succeeded;
  bool ended = false;
};

struct SenderJob {
  std::string text;
  ReportUploader uploader;
  std::optional<std::filesystem::path> pending;
  // Shared with the caller, so the channel outlives whichever side gives up first.
  std::shared_ptr<SenderChannel> channel;
};

void* sender_main(void* arg) {
  std::unique_ptr<SenderJob> job(static_cast<SenderJob*>(arg));
  std::optional<bool> succeeded;
  try {
    platform::thread_name_set("errreport");
    UploadOutcome outcome = job->uploader ? job->uploader(job->text) : UploadOutcome{};
    succeeded = outcome.ok;
    // A failed upload leaves the pending file in place, so the next start tries it again.
    if (outcome.ok && job->pending) file_remove(*job->pending);
  } catch (...) {
    // Ends without an outcome.
  }
  {
    std::lock_guard lock(job->channel->mutex);
    job->channel->succeeded = succeeded;
    job->channel->ended = true;
  }
  job->channel->done.notify_all();
  return nullptr;
}

// The kernel's three-part version and, when the system says, its pretty name.
std::string os_text_read() {
  std::string os = "linux";
  utsname names{};
  if (::uname(&names) == 0) {
    std::string release = utf8_decode_lossy(names.release);
    if (const Regex* version = regex_cached(kVersionPattern)) {
      if (auto m = version->find(release)) {
        // Only the release's first three-part number is kept: "1.2.3-abc" adds " 1.2.3".
        std::string kept = text_keep_safe_chars(m->group(release, 0), 24);
        if (!kept.empty()) os += " " + kept;
      }
    }
  }
  // Only the first readable os-release file is looked at; without a PRETTY_NAME line, the text
  // keeps only the kernel part.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    auto file = file_read(path);
    if (!file) continue;
    std::string_view rest = *file;
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string_view value = line.substr(12);
      // Matching outer quotes are removed; then a backslash keeps the character after it, and
      // control bytes are dropped.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      std::string name;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != 0x7F) name += value[i];
      }
      name = trim_white_space(utf8_decode_lossy(name));
      if (!name.empty()) os += " (" + name + ")";
      return os;
    }
    return os;
  }
  return os;
}

}  // namespace

HandOff error_report_thread_spawn(std::string report_text, ReportUploader uploader,
                                  std::optional<std::chrono::milliseconds> wait_limit,
                                  std::optional<std::filesystem::path> pending_path) {
  auto channel = std::make_shared<SenderChannel>();
  auto* job =
      new SenderJob{std::move(report_text), std::move(uploader), std::move(pending_path), channel};
  // When thread_start reports failure, the job is deleted here; otherwise sender_main frees it.
  if (!platform::thread_start([job] { sender_main(job); }, kSenderStack)) {
    delete job;
    return HandOff::kNotStarted;
  }
  if (!wait_limit) return HandOff::kStarted;
  std::unique_lock lock(channel->mutex);
  // On a timeout, ended stays false and succeeded stays empty, giving kNoOutcome; the thread still
  // writes to the channel later.
  channel->done.wait_until(lock, std::chrono::steady_clock::now() + *wait_limit,
                           [&] { return channel->ended; });
  if (!channel->succeeded) return HandOff::kNoOutcome;
  return *channel->succeeded ? HandOff::kSucceeded : HandOff::kFailed;
}

UploadOutcome error_report_thread_body(const std::string& report_text) {
  // The upload blocks this thread only; it needs no runtime of its own.
  return error_report_upload(report_text);
}

UploadOutcome error_report_upload(const std::string& report_text) {
  std::string base;
  HttpRequest request;
  {
    std::lock_guard lock(g_sender_settings_mutex);
    base = g_endpoint_base;
    request.timeout = g_upload_limit;
  }
  if (base.empty()) return {false, "no report endpoint is configured"};
  request.method = "POST";
  request.url = base + std::string(kIngestPath);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = report_text;
  HttpResult result = http_send(request);
  if (!result.ok()) return {false, result.error};
  long status = result.response->status;
  if (status >= 200 && status <= 299) return {true, {}};
  // A non-2xx answer becomes its status and the body's first 200 characters.
  return {false, "HTTP " + std::to_string(status) + ": " +
                     utf8_first(utf8_decode_lossy(result.response->body), 200)};
}

void errreport_init(const std::filesystem::path& data_dir) {
  std::string os = os_text_read();
  {
    auto guard = error_context_lock();
    guard->os = std::move(os);
  }
  const std::filesystem::path pending = data_dir / "error-report-pending.json";
  auto text = file_read(pending);
  if (!text) return;
  // Removed before the checks, so a leftover is tried at most once: it is dropped when reports are
  // off or the text is not JSON.
  file_remove(pending);
  if (!error_reports_enabled(data_dir) || !json_parse(*text)) return;
  // Sent without a wait or a pending path, so a failed resend is not kept.
  error_report_thread_spawn(std::move(*text), error_report_thread_body, std::nullopt, std::nullopt);
}

bool errreport_init_thread_spawn(const std::filesystem::path& data_dir) {
  return platform::thread_start([data_dir] {
    try {
      platform::thread_name_set("errreport-init");
      errreport_init(data_dir);
    } catch (...) {
    }
  });
}

void report_endpoint_base_set(std::string base) {
  std::lock_guard lock(g_sender_settings_mutex);
  g_endpoint_base = std::move(base);
}

std::string report_endpoint_base() {
  std::lock_guard lock(g_sender_settings_mutex);
  return g_endpoint_base;
}

void report_upload_time_limit_set(std::chrono::milliseconds limit) {
  std::lock_guard lock(g_sender_settings_mutex);
  g_upload_limit = limit;
}

}  // namespace tally
