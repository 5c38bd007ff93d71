// Finding Antigravity's language server: the scan of the user's processes for the server's
// command line, and the socket tables for the ports of the server found, with many other
// processes running. Starts the fake language server and `idle` sleeping processes, then
// times `scans` discoveries: minimum, median, 90th percentile and maximum per scan, and the
// processor time (user and system) per scan.
//   build/default/bench/bench_antigravity_discovery [idle] [scans]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/proc_table.h"
#include "platform/process.h"
#include "readers/antigravity/antigravity_read.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  double min, median, p90, max;
};

Figures figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2], times[times.size() * 9 / 10], times.back()};
}

// User and system processor time of this process so far, in milliseconds.
std::pair<double, double> cpu_ms() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {ms(use.ru_utime), ms(use.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  const int idle = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int scans = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  namespace platform = tally::platform;

  platform::SpawnOptions server_options;
  server_options.path = "/usr/bin/python3";
  server_options.argv = {"python3",
                         TALLYMERE_FIXTURES "/bin/language-server-fake",
                         "--launch",
                         "--csrf_token",
                         "0123abcd-0000-4000-8000-00000000beef",
                         "--ports",
                         "2",
                         "--hub",
                         "1"};
  server_options.env = {"PATH=/usr/bin:/bin"};
  auto server = platform::spawn(server_options);
  if (server.error != 0) {
    std::fprintf(stderr, "could not start the fake language server\n");
    return 1;
  }
  auto ready = server.child.read_line(Clock::now() + std::chrono::seconds(20), 4096);
  if (ready.status != platform::LineStatus::line) {
    std::fprintf(stderr, "the fake language server did not start\n");
    return 1;
  }

  std::vector<platform::Child> sleepers;
  sleepers.reserve(static_cast<std::size_t>(idle));
  for (int i = 0; i < idle; ++i) {
    platform::SpawnOptions o;
    o.path = "/bin/sleep";
    o.argv = {"sleep", "600"};
    o.out = platform::Stdio::null;
    auto started = platform::spawn(o);
    if (started.error != 0) {
      std::fprintf(stderr, "could start only %d idle processes\n", i);
      return 1;
    }
    sleepers.push_back(std::move(started.child));
  }

  std::vector<double> whole, scan_only, ports_only;
  std::pair<double, double> cpu_start{};
  std::size_t lines = 0;
  std::size_t found_ports = 0;
  for (int i = 0; i < scans + 5; ++i) {
    const auto start = Clock::now();
    auto servers = tally::antigravity_processes_find(platform::kProcRoot);
    const double scanned = ms_since(start);
    const auto ports_start = Clock::now();
    found_ports = 0;
    for (const auto& s : servers)
      found_ports += tally::antigravity_ports_find(s, platform::kProcRoot).size();
    const double ported = ms_since(ports_start);
    if (i < 5) {  // warm-up
      cpu_start = cpu_ms();
      continue;
    }
    whole.push_back(ms_since(start));
    scan_only.push_back(scanned);
    ports_only.push_back(ported);
  }
  const auto cpu_end = cpu_ms();
  lines = platform::own_process_lines(platform::kProcRoot).size();

  const Figures w = figures(whole), s = figures(scan_only), p = figures(ports_only);
  std::printf("processes listed: %zu (%d idle added), server ports found: %zu\n", lines, idle,
              found_ports);
  std::printf(
      "discovery per scan: min %.3f ms, median %.3f ms, p90 %.3f ms, max %.3f ms (%d scans)\n",
      w.min, w.median, w.p90, w.max, scans);
  std::printf("  processor time per scan: user %.3f ms, system %.3f ms\n",
              (cpu_end.first - cpu_start.first) / scans,
              (cpu_end.second - cpu_start.second) / scans);
  std::printf("  process scan:     median %.3f ms, p90 %.3f ms\n", s.median, s.p90);
  std::printf("  socket tables:    median %.3f ms, p90 %.3f ms\n", p.median, p.p90);
  return found_ports == 2 ? 0 : 1;
}
