/*
 * Stamps a message with the current Unix time in seconds and appends it as one line to poll.log
 * under the log folder, creating the folder first. The rotated append reports a failed rename
 * through an error code. When that happens, a note saying poll.log now keeps only its newest lines
 * (about 4 MiB / 2 = 2 MiB) is appended once per run for each path.
 */
#include "core/poll_log.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "core/app_paths.h"
#include "util/files.h"

namespace tally {

namespace {

// Whether this run has not yet said that the log at `path` keeps its newest lines in place.
bool keep_news(const fs::path& path) {
  static std::mutex mutex;
  static std::set<fs::path> told;
  std::lock_guard lock(mutex);
  return told.insert(path).second;
}

std::string stamped(std::string_view message) {
  std::string line = std::to_string(now_ms() / 1000);
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

}  // namespace

void poll_log_append(std::string_view message) {
  auto dir = log_dir_get();
  if (dir.empty()) return;
  dir_create_all(dir);
  const fs::path path = dir / "poll.log";
  int kept_error = 0;
  file_append_rotated(path, stamped(message), kPollLogBytesMax, 0600, &kept_error);
  // The note's own append takes no error pointer, so a failed rename while writing the note adds
  // no further note.
  if (kept_error != 0 && keep_news(path)) {
    file_append_rotated(
        path,
        stamped("poll.log cannot become poll.log.1 (" + std::string(std::strerror(kept_error)) +
                "), so it keeps only its newest lines, about " +
                std::to_string(kPollLogBytesMax / 2 >> 20) + " MiB"),
        kPollLogBytesMax);
  }
}

}  // namespace tally
