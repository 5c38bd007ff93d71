// Refresh passes with Codex's and Antigravity's own readers against their fakes (the fake
// `codex` app server and the fake language server, answering at once): wall time per pass,
// the native process's CPU time, and the threads and descriptors before and after. Only calls
// that ran exactly one pass of their own are timed (bench/pass_checks.h); otherwise no figure
// is printed.
//   build/default/bench/bench_local_reads [passes]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/events.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "pass_checks.h"
#include "readers/antigravity/fake_language_server.h"
#include "sources.h"
#include "support/temp_dir.h"
#include "util/env.h"

namespace {

namespace fs = std::filesystem;

std::size_t entries_in(const char* dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000);
  tally::test::TempDir home;
  const fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(std::string(TALLYMERE_FIXTURES) + "/bin/codex", bin / "codex");
  auto env = std::make_shared<tally::MapEnv>();
  env->set("HOME", home.path().string());
  env->set("PATH", bin.string() + ":/usr/bin:/bin");
  tally::ScopedEnv scoped(env);

  auto cert = tally::test::certificate_make(home.path());
  if (!cert) {
    std::fprintf(stderr, "openssl could not make a certificate\n");
    return 1;
  }
  tally::test::FakeLanguageServer server(
      "c0ffee00-1234-5678-9abc-def012345678",
      {"--cert", cert->cert.string(), "--key", cert->key.string()}, home.path() / "requests.log");
  if (!server.ready()) {
    std::fprintf(stderr, "the fake language server did not start\n");
    return 1;
  }

  // Only the two local readers: every other source is left without a reader.
  tally::sources_install();
  for (std::size_t i = 0; i < tally::kSourceCount; ++i) {
    if (i != tally::kCodex && i != tally::kAntigravity) tally::source_entry_set(i, {});
  }
  tally::claude_hooks_set({});
  auto sink = std::make_shared<tally::bench::SnapshotCounter>();
  tally::event_sink_set(sink);

  tally::sources_refresh();  // warm-up: folders, detection, the finders' caches
  const std::size_t threads_before = entries_in("/proc/self/task");
  const std::size_t fds_before = entries_in("/proc/self/fd");
  const double cpu_before = cpu_seconds(RUSAGE_SELF);
  const double children_before = cpu_seconds(RUSAGE_CHILDREN);
  std::vector<double> millis;
  millis.reserve(static_cast<std::size_t>(passes));
  const auto all_start = std::chrono::steady_clock::now();
  int left_out = 0;
  for (int p = 0; p < passes; ++p) {
    // A pass started by a late read would take this call's place.
    if (const auto took =
            tally::bench::pass_timed(*sink, std::chrono::seconds(60), tally::sources_refresh)) {
      millis.push_back(std::chrono::duration<double, std::milli>(*took).count());
    } else {
      ++left_out;
    }
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - all_start).count();
  const double cpu = cpu_seconds(RUSAGE_SELF) - cpu_before;
  const double children = cpu_seconds(RUSAGE_CHILDREN) - children_before;
  // Late reads finish on their own; they end before what is left is counted.
  tally::bench::passes_settle(std::chrono::seconds(5));
  const std::size_t threads_after = entries_in("/proc/self/task");
  const std::size_t fds_after = entries_in("/proc/self/fd");

  // The fake server and the home go when this returns: nothing may use them after.
  const bool stopped = tally::bench::pools_stop(std::chrono::seconds(30));
  const int code = tally::bench::passes_refused(passes, left_out);
  if (code == 0) {
    std::sort(millis.begin(), millis.end());
    const std::string last = sink->last();
    const bool both = last.find("\"codex\":{") != std::string::npos &&
                      last.find("\"antigravity\":{") != std::string::npos;
    std::printf("passes: %d in %.1f s, each ran once; last snapshot has both readings: %s\n",
                passes, wall, both ? "yes" : "no");
    std::printf("pass wall time: median %.1f ms, p90 %.1f ms, max %.1f ms\n",
                millis[millis.size() / 2], millis[millis.size() * 9 / 10], millis.back());
    std::printf("native CPU: %.1f ms per pass (children: %.1f ms per pass)\n", cpu * 1e3 / passes,
                children * 1e3 / passes);
    std::printf("threads: %zu before, %zu after; descriptors: %zu before, %zu after\n",
                threads_before, threads_after, fds_before, fds_after);
  }
  if (!stopped) std::_Exit(1);  // the server and the home stay as they are
  tally::event_sink_set(nullptr);
  return code;
}
