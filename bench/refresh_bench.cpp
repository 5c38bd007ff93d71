// Refresh passes with instant readers: median and maximum pass time, the passes over 1 s,
// snapshot size and resident memory. Only calls that ran exactly one pass of their own are
// timed (bench/pass_checks.h); otherwise no figure is printed.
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
#include "pass_checks.h"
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

}  // namespace

int main(int argc, char** argv) {
  const int passes = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000);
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
  // Every source present and answering at once; forced each pass so every reader runs. A pass
  // waits for each read up to a budget of seconds, as it does for the program's own readers,
  // so an instant reader is never late.
  for (std::size_t i = 0; i < tally::kSourceCount; ++i) {
    tally::SourceEntry entry;
    entry.detect = [] { return true; };
    entry.prerequisite = [](const std::filesystem::path&) {
      return tally::Prerequisite::ready_with(std::string("key"));
    };
    entry.read = [i](const std::optional<std::string>&, const std::filesystem::path&) {
      return tally::Outcome::answer(tally::json{{"source", i}, {"used", 42.5}});
    };
    entry.wait = std::chrono::seconds(10);
    tally::source_entry_set(i, entry);
  }
  auto sink = std::make_shared<tally::bench::SnapshotCounter>();
  tally::event_sink_set(sink);

  tally::sources_refresh();  // warm-up: folders, detection, first cache files
  const long rss_before = resident_kib();
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(passes));
  int left_out = 0;
  for (int p = 0; p < passes; ++p) {
    for (std::size_t i = 0; i < tally::kSourceCount; ++i)
      tally::source_slot_lock(i).slot.force = true;
    // A pass started by a late read would take this call's place.
    if (const auto took =
            tally::bench::pass_timed(*sink, std::chrono::seconds(30), tally::sources_refresh)) {
      micros.push_back(std::chrono::duration<double, std::micro>(*took).count());
    } else {
      ++left_out;
    }
  }
  const long rss_after = resident_kib();
  // Nothing may write to the home once it is removed.
  const bool stopped = tally::bench::pools_stop(std::chrono::seconds(30));
  int code = tally::bench::passes_refused(passes, left_out);
  if (code == 0) {
    std::sort(micros.begin(), micros.end());
    const auto over_1s =
        std::count_if(micros.begin(), micros.end(), [](double us) { return us > 1e6; });
    std::printf("passes: %d, each ran once\n", passes);
    std::printf("max pass: %.1f us; passes over 1 s: %ld\n", micros.back(),
                static_cast<long>(over_1s));
    std::printf("median pass: %.1f us (p90 %.1f us)\n", micros[micros.size() / 2],
                micros[micros.size() * 9 / 10]);
    std::printf("snapshot size: %zu bytes\n", sink->last().size());
    std::printf("resident memory: %ld KiB before, %ld KiB after\n", rss_before, rss_after);
  }
  if (!stopped) return 1;
  tally::event_sink_set(nullptr);
  std::filesystem::remove_all(home);
  return code;
}
