// Waiting for a state that another thread brings about, with an upper bound: for tests
// whose code under test offers no event to wait on.
#pragma once

#include <chrono>
#include <thread>

namespace tally::test {

// Checks `predicate` until it holds or `limit` has passed; answers whether it held. The limit
// only ends a wait for something that never comes: a state that does come ends the wait at once,
// so the bound is far beyond what a child process or a thread takes to start on a machine busy
// with other work (two cores under the sanitizers beside other runs took over ten seconds),
// and well below a logic test case's own time limit (tests/CMakeLists.txt), so that a wait
// that runs out fails with its line instead of ending as the case's time-out.
template <typename Predicate>
bool eventually(Predicate&& predicate, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= end) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tally::test
