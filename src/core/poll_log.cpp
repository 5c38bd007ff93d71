#include "core/poll_log.h"

#include <string>

#include "core/app_paths.h"
#include "util/files.h"

namespace tally {

void poll_log_append(std::string_view message) {
  auto dir = log_dir_get();
  if (dir.empty()) return;
  dir_create_all(dir);
  std::string line = std::to_string(now_ms() / 1000);
  line += ' ';
  line += message;
  line += '\n';
  file_append_rotated(dir / "poll.log", line, kPollLogBytesMax);
}

}  // namespace tally
