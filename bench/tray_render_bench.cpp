// Tray renderer: time to draw one 44 x 44 icon (a level, a pace and a time mark, so every
// layer is painted). Prints the median and the 90th percentile in microseconds, one line.
//   build/default/bench/bench_tray_render [draws]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shell/tray_renderer.h"

int main(int argc, char** argv) {
  const int draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(draws));
  volatile uint8_t sink = 0;
  for (int i = 0; i < draws; ++i) {
    const auto level = static_cast<uint8_t>(i % 101);
    const float pace = static_cast<float>(i % 200) / 100.0f - 1.0f;
    const float mark = static_cast<float>(i % 100);
    const auto start = std::chrono::steady_clock::now();
    const auto image = tally::tray_icon_render(level, pace, (i & 1) != 0, false, mark);
    const auto stop = std::chrono::steady_clock::now();
    sink = static_cast<uint8_t>(sink + image.rgba[22 * 4 * 44 + 3 * 4]);
    micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  std::sort(micros.begin(), micros.end());
  const double median = micros[micros.size() / 2];
  const double p90 = micros[micros.size() * 9 / 10];
  std::printf("%.2f %.2f\n", median, p90);
  return 0;
}
