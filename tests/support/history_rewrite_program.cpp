// The usage history's rewrite as a program of its own, for the tests that kill it at a step of
// the rewrite: writes the history at argv[1] again as of argv[2] (milliseconds since the epoch)
// and exits 0, or 1 with why on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/history_write.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string error = tally::history_file_rewrite(argv[1], std::strtod(argv[2], nullptr));
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
