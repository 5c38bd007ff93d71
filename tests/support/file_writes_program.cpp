// Writes of the data files as a program of their own, for the tests that kill it at a step of
// a write (support/crash_run.h): "history <path> <now>" writes the usage history at the path
// again as of `now` (milliseconds since the epoch); "settings <folder> <text>" saves the
// settings in the folder. Exits 0 when written, 1 with why on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/history_write.h"
#include "core/settings.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string_view what = argv[1];
  std::string error;
  if (what == "history") {
    error = tally::history_file_rewrite(argv[2], std::strtod(argv[3], nullptr));
  } else if (what == "settings") {
    error = tally::settings_file_replace(argv[2], argv[3]);
  } else {
    return 2;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
