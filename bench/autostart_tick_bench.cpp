// The Auto-Starter's 20-second tick when nothing is due: CPU time per tick over an hour of
// ticks (180), with the Auto-Starter on, today's start made, repeats on and a reminder sent.
//   build/default/bench/bench_autostart_tick [hours]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/app_paths.h"
#include "start/autostart_files.h"
#include "start/autostart_task.h"
#include "util/clock.h"
#include "util/env.h"
#include "util/files.h"
#include "util/local_time.h"

namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  char home_template[] = "/tmp/tallymere-bench-XXXXXX";
  const char* home = mkdtemp(home_template);
  if (home == nullptr) return 1;
  auto env = std::make_shared<tally::MapEnv>();
  env->set("HOME", home);
  env->set("PATH", "/usr/bin:/bin");
  tally::ScopedEnv scoped(env);
  tally::ScopedTimeZone zone("Europe/Berlin");

  // 2026-03-02 11:00 in Berlin: the day's 07:00 start succeeded at 07:00:30, the repeat 5:01
  // later is not due yet, today's reminder was sent.
  const int64_t start = 1772445600000;
  auto clock = std::make_shared<tally::FakeClock>(start);
  tally::ScopedClock scoped_clock(clock);
  const auto data_dir = tally::data_dir_get();
  tally::dir_create_all(data_dir);
  tally::file_write_atomic(
      data_dir / "settings.json",
      R"({"theme":"dark","used":false,"providers":{"grok":"hide"},"alerts":[50,80,95],)"
      R"("autoStart":{"on":true,"time":"07:00","repeat":true,"interval":"5:01",)"
      R"("targets":["claudeCode","codex","antigravityGemini","claudeCode@claude-2"],)"
      R"("agyMode":"remind","agyConsent":false}})");
  tally::AutoStartState state;
  state.last_run_date = "2026-03-02";
  state.last_start_ms = 1772431230000;
  state.last_remind_date = "2026-03-02";
  state.last = tally::LastRun{state.last_start_ms,
                              {{tally::WakeTarget::claudeCode, tally::WakeOutcome::ok},
                               {tally::WakeTarget::codex, tally::WakeOutcome::ok}},
                              true,
                              false};
  tally::autostart_state_save(data_dir, state);

  const int ticks = hours * 180;
  std::vector<double> each;
  each.reserve(static_cast<std::size_t>(ticks));
  const double begin = cpu_seconds();
  for (int i = 0; i < ticks; ++i) {
    const double before = cpu_seconds();
    tally::autostart_tick();
    each.push_back(cpu_seconds() - before);
    clock->advance(std::chrono::seconds(20));
  }
  const double total = cpu_seconds() - begin;
  const double first = each.front();
  std::sort(each.begin() + 1, each.end());
  std::printf("ticks: %d (%d h of 20-second ticks, nothing due)\n", ticks, hours);
  std::printf("CPU per tick: mean %.1f us (target < 1000 us)\n", total / ticks * 1e6);
  std::printf("  first tick %.1f us; later ticks median %.1f us, max %.1f us\n", first * 1e6,
              each[1 + (each.size() - 1) / 2] * 1e6, each.back() * 1e6);
  const bool ran = tally::file_read(data_dir / "autostart-slot.json").has_value();
  std::filesystem::remove_all(home);
  if (ran) {
    std::printf("a slot was claimed: something was due\n");
    return 1;
  }
  return total / ticks < 1e-3 ? 0 : 1;
}
