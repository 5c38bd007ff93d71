// Refresh passes with instant readers: median and maximum pass time, the passes over 1 s,
// snapshot size and resident memory.
//   build/default/bench/bench_refresh [passes]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/events.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "sources.h"
#include "util/env.h"

namespace {

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

class SizeSink : public tally::EventSink {
 public:
  bool emit(std::string_view, const std::string& payload) override {
    size = payload.size();
    return true;
  }
  std::size_t size = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 1000;
  char home_template[] = "/tmp/tallymere-bench-XXXXXX";
  const char* home = mkdtemp(home_template);
  if (home == nullptr) return 1;
  auto env = std::make_shared<tally::MapEnv>();
  env->set("HOME", home);
  tally::ScopedEnv scoped(env);

  // The rows' ids and names as the program has them; the entries and Claude Code's hooks
  // are the bench's own.
  tally::sources_install();
  tally::claude_hooks_set({});
  // Every source present and answering at once; forced each pass so every reader runs.
  for (std::size_t i = 0; i < tally::kSourceCount; ++i) {
    tally::SourceEntry entry;
    entry.detect = [] { return true; };
    entry.prerequisite = [](const std::filesystem::path&) {
      return tally::Prerequisite::ready_with(std::string("key"));
    };
    entry.read = [i](const std::optional<std::string>&, const std::filesystem::path&) {
      return tally::Outcome::answer(tally::json{{"source", i}, {"used", 42.5}});
    };
    tally::source_entry_set(i, entry);
  }
  auto sink = std::make_shared<SizeSink>();
  tally::event_sink_set(sink);

  tally::sources_refresh();  // warm-up: folders, detection, first cache files
  const long rss_before = resident_kib();
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(passes));
  for (int p = 0; p < passes; ++p) {
    for (std::size_t i = 0; i < tally::kSourceCount; ++i)
      tally::source_slot_lock(i).slot.force = true;
    auto start = std::chrono::steady_clock::now();
    tally::sources_refresh();
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  const long rss_after = resident_kib();
  std::sort(micros.begin(), micros.end());
  const auto over_1s =
      std::count_if(micros.begin(), micros.end(), [](double us) { return us > 1e6; });
  std::printf("passes: %d\n", passes);
  std::printf("max pass: %.1f us; passes over 1 s: %ld\n", micros.back(),
              static_cast<long>(over_1s));
  std::printf("median pass: %.1f us (p90 %.1f us)\n", micros[micros.size() / 2],
              micros[micros.size() * 9 / 10]);
  std::printf("snapshot size: %zu bytes\n", sink->size);
  std::printf("resident memory: %ld KiB before, %ld KiB after\n", rss_before, rss_after);
  std::filesystem::remove_all(home);
  return 0;
}
