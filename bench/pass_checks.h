// What the benchmarks that drive refresh passes check, so that a figure is only ever the time
// of passes that ran: a read that ends after its budget starts a pass of its own on the worker
// pool, and while that one runs a call of sources_refresh() only asks for one more and returns
// at once. Each timed call therefore starts with no pass running and no read in flight, and
// counts only when exactly one pass ran in it; at the end the pools are stopped before the
// benchmark removes what the passes write to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/events.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/slots.h"
#include "core/source_table.h"

namespace tally::bench {

// Counts the snapshots the passes send and keeps the last one. Late passes send theirs from
// the pool's threads.
class SnapshotCounter : public EventSink {
 public:
  bool emit(std::string_view event, const std::string& payload) override {
    if (event == "snapshot") {
      std::lock_guard lock(mutex_);
      last_ = payload;
      count_.fetch_add(1);
    }
    return true;
  }
  std::size_t count() const { return count_.load(); }
  std::string last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::atomic<std::size_t> count_{0};
  mutable std::mutex mutex_;
  std::string last_;  // guarded by mutex_
};

// Waits up to `limit` until no pass runs and no source's read is in flight, so that no late
// pass can start during the next timed one; true when that came about.
inline bool passes_settle(std::chrono::milliseconds limit) {
  auto quiet = [] {
    if (refresh_flags().running.load()) return false;
    for (std::size_t row = 0; row < kSourceCount; ++row) {
      if (source_read_cell(row).in_flight.load()) return false;
    }
    return true;
  };
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!quiet()) {
    if (std::chrono::steady_clock::now() >= end) return quiet();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The passes and snapshots seen before a timed call; ran_one() afterwards answers whether
// the call ran exactly one pass that sent its snapshot, and nothing else ran beside it.
class PassWitness {
 public:
  explicit PassWitness(const SnapshotCounter& sink)
      : sink_(sink), passes_(refresh_flags().pass_counter.load()), snapshots_(sink.count()) {}
  bool ran_one() const {
    return refresh_flags().pass_counter.load() - passes_ == 1 && sink_.count() - snapshots_ == 1;
  }

 private:
  const SnapshotCounter& sink_;
  uint32_t passes_;
  std::size_t snapshots_;
};

// One timed call of `run`: waits up to `settle` for the passes to settle, then times the call;
// its time, or nothing when it did not run exactly one pass of its own.
template <class Run>
std::optional<std::chrono::steady_clock::duration> pass_timed(const SnapshotCounter& sink,
                                                              std::chrono::milliseconds settle,
                                                              Run&& run) {
  if (!passes_settle(settle)) return std::nullopt;
  const PassWitness witness(sink);
  const auto start = std::chrono::steady_clock::now();
  run();
  const auto took = std::chrono::steady_clock::now() - start;
  if (!witness.ran_one()) return std::nullopt;
  return took;
}

// Prints why no figure is given and answers the exit code for it, when some timed calls did
// not run exactly one pass of their own; 0 when every one did.
inline int passes_refused(int timed, int left_out) {
  if (left_out == 0) return 0;
  std::printf(
      "no figure: %d of %d timed calls did not run exactly one pass of their own "
      "(a late pass ran beside them)\n",
      left_out, timed);
  return 1;
}

// Stops both pools, waiting up to `limit` for what runs on them (late passes, their reads,
// the token-history scan); true when nothing runs any more. Until then the benchmark's home
// is still written to.
inline bool pools_stop(std::chrono::milliseconds limit) {
  const bool workers = worker_pool().stop(limit);
  const bool blocking = blocking_pool().stop(limit);
  if (!workers || !blocking) {
    std::printf("a task still ran on the pools after %lld ms; the home is left in place\n",
                static_cast<long long>(limit.count()));
  }
  return workers && blocking;
}

}  // namespace tally::bench
