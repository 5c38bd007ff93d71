// Refresh passes that read the six keyed sources with stored keys against one loopback HTTPS
// fake answering at once: median and maximum pass time, and threads, open descriptors and
// resident memory after the first pass and after the last. Only passes that ran alone are
// timed (bench/pass_checks.h); otherwise no figure is printed.
//   build/default/bench/bench_keyed [passes]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "keyed/anthropic/anthropic_source.h"
#include "keyed/deepseek/deepseek_source.h"
#include "keyed/keyed_request.h"
#include "keyed/kimi/kimi_source.h"
#include "keyed/minimax/minimax_source.h"
#include "keyed/openai/openai_source.h"
#include "keyed/openrouter/openrouter_source.h"
#include "pass_checks.h"
#include "run/keystore.h"
#include "support/memory_secret_store.h"
#include "support/provider_fake.h"
#include "util/env.h"

namespace {

long status_field(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::string(name).size();
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  }
  return -1;
}

long open_descriptors() {
  long n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

void report(const char* when) {
  std::printf("%s: threads %ld, descriptors %ld, resident %ld KiB\n", when,
              status_field("Threads:"), open_descriptors(), status_field("VmRSS:"));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tally;
  const int passes = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000);
  char home_template[] = "/tmp/tallymere-bench-XXXXXX";
  const char* home = mkdtemp(home_template);
  if (home == nullptr) return 1;
  auto env = std::make_shared<MapEnv>();
  env->set("HOME", home);
  ScopedEnv scoped(env);

  test::ProviderFake fake;
  if (!fake.ready()) return 1;
  fake.script("openrouter/intl", 200, R"({"data":{"usage":1.5,"limit":10,"limit_remaining":8.5}})");
  fake.script("deepseek/intl", 200,
              R"({"is_available":true,"balance_infos":[{"currency":"USD","total_balance":"3"}]})");
  fake.script("kimi/intl", 200, R"({"code":0,"data":{"available_balance":4.5}})");
  fake.script(
      "minimax/intl", 200,
      R"({"model_remains":[{"model_name":"general","current_interval_remaining_percent":80}]})");
  fake.script("openai/intl", 200,
              R"({"data":[{"start_time":1,"results":[{"amount":{"value":1,"currency":"usd"}}]}]})");
  fake.script(
      "anthropic/intl", 200,
      R"({"data":[{"starting_at":"2025-03-01","results":[{"amount":100,"currency":"usd"}]}]})");
  keyed_test_base_set(fake.base());
  keyed_test_trust_set(fake.trust_file());

  test::MemorySecretStore store;
  for (std::size_t slot = kSlotOpenRouter; slot <= kSlotAnthropic; ++slot) {
    store.put(credential_target(slot), "bench-key-" + std::to_string(slot));
  }
  openrouter_source_install();
  deepseek_source_install();
  kimi_source_install();
  minimax_source_install();
  openai_source_install();
  anthropic_source_install();

  auto sink = std::make_shared<bench::SnapshotCounter>();
  event_sink_set(sink);

  std::size_t requests = 0;
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(passes));
  int left_out = 0;
  for (int i = 0; i < passes; ++i) {
    for (std::size_t row = kOpenRouter; row <= kAnthropic; ++row) source_force(row);
    // A pass started by a late read would run beside this one.
    if (const auto took = bench::pass_timed(*sink, std::chrono::seconds(60), refresh_pass_run)) {
      ms.push_back(std::chrono::duration<double, std::milli>(*took).count());
    } else {
      ++left_out;
    }
    // The fake's own request log would otherwise grow with every pass.
    requests += fake.seen().size();
    fake.clear();
    if (i == 0) report("after the first pass");
  }
  report("after the last pass ");
  // The fake, the key store and the home go when this returns: nothing may use them after.
  const bool stopped = bench::pools_stop(std::chrono::seconds(30));
  if (!stopped) std::_Exit(1);  // they stay as they are
  std::size_t read_ok = 0;
  for (std::size_t row = kOpenRouter; row <= kAnthropic; ++row) {
    if (source_slot_lock(row).slot.value) ++read_ok;
  }
  const int code = bench::passes_refused(passes, left_out);
  if (code == 0) {
    std::sort(ms.begin(), ms.end());
    std::printf("passes %d, each ran alone; sources with a reading %zu of 6, requests %zu\n",
                passes, read_ok, requests);
    std::printf("pass wall time: median %.2f ms, 90th %.2f ms, max %.2f ms\n", ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], ms.back());
  }
  event_sink_set(nullptr);
  keyed_test_base_set({});
  keyed_test_trust_set({});
  std::filesystem::remove_all(home);
  return code;
}
