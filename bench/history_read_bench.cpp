// Start-up's read of a long usage history on the native side: a 90-day history.jsonl of ten
// cells at one point a minute (about 61 MB and 1.3 million lines, as bench/history_bench.py
// writes it, with half an hour of minutes that have just fallen out at the head) is read and
// encoded into the page's answer on the worker thread that reads it, and taken in 1 MiB
// pieces, as the page's wire asks for them. The file is written to a temporary folder first
// and read from the page cache. With `behind` set to N, one snapshot in N (all ten cells of
// that minute) is dated six hours back, as a start with the clock behind writes it: a step back
// each, which the reader judges, and one point in N out of order. Prints the median, lowest and
// highest wall time in milliseconds, the file's and the answer's size, and the machine's load
// average before and after.
//   build/default/bench/bench_history_read [runs=5] [days=90] [behind=0]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/history_answer.h"

namespace {

const char* const kCells[] = {"c:5h",
                              "c:w",
                              "c:m:opus:w",
                              "x:codex:300",
                              "x:codex:10080",
                              "a:Gemini Pro:5h",
                              "a:Gemini Flash:5h",
                              "g:5h",
                              "g:w",
                              "m:mo"};

// One compact line per cell per minute, oldest first, ending at the last whole minute; every
// `behind`-th minute's lines six hours back (none when 0).
std::string history_text(std::int64_t now, int days, int behind) {
  const std::int64_t last = now - now % 60000;
  const std::int64_t first = last - std::int64_t{days} * 86400000 - 30 * 60000;
  std::string text;
  for (std::int64_t at = first + 60000; at <= last; at += 60000) {
    const std::int64_t minute = at / 60000;
    const bool back = behind > 0 && minute % behind == 0;
    const std::int64_t written = back ? at - 6 * 3600000 : at;
    for (int c = 0; c < 10; ++c) {
      const std::int64_t left = 100 - (minute / 3 + 7 * c) % 101;
      text += "{\"at\":" + std::to_string(written) + ",\"id\":\"" + kCells[c] +
              "\",\"left\":" + std::to_string(left) + "}\n";
    }
  }
  return text;
}

std::string load_average() {
  double avg[3];
  if (::getloadavg(avg, 3) < 0) return "unknown";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", avg[0], avg[1], avg[2]);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int days = argc > 2 ? std::max(1, std::atoi(argv[2])) : 90;
  const int behind = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::string folder = (std::filesystem::temp_directory_path() / "tallymere-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const std::filesystem::path path = std::filesystem::path(folder) / "history.jsonl";
  std::size_t file_size = 0;
  {
    const std::string text = history_text(now, days, behind);
    file_size = text.size();
    std::ofstream(path, std::ios::binary) << text;
  }
  const std::string load_before = load_average();
  std::vector<double> ms;
  std::size_t answer_size = 0;
  std::vector<char> piece(std::size_t{1} << 20);
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    auto source = tally::history_answer_open(path, static_cast<double>(now));
    if (!source) return 1;
    std::size_t size = 0;
    for (long n; (n = source->read(piece.data(), piece.size())) != 0;) {
      if (n == tally::platform::kTextNotYet) {
        // The worker reads on: the wire would ask again once it has more.
        tally::platform::text_source_wait(*source);
        continue;
      }
      if (n < 0) return 1;
      size += std::size_t(n);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    answer_size = size;
  }
  std::filesystem::remove_all(folder);
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("history read and encoded: median %.1f ms (lowest %.1f, highest %.1f) over %d runs\n",
              sorted[sorted.size() / 2], sorted.front(), sorted.back(), runs);
  std::printf("file %.1f MB, answer %.1f MB; load average before %s, after %s\n", file_size / 1e6,
              answer_size / 1e6, load_before.c_str(), load_average().c_str());
  return 0;
}
