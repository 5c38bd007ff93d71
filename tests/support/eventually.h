// Waiting for a state that another thread brings about, with an upper bound: for tests
// whose code under test offers no event to wait on.
#pragma once

#include <chrono>
#include <thread>

namespace tally::test {

// Checks `predicate` until it holds or `limit` has passed; answers whether it held.
template <typename Predicate>
bool eventually(Predicate&& predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= end) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tally::test
