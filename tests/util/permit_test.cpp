#include "util/permit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tally {
namespace {

TEST(Permit, OneHolderAtATimeAndEveryReleaseWakesAWaiter) {
  Permit permit;
  {
    PermitHold skipped(permit, false);
    EXPECT_TRUE(permit.try_acquire());  // not taken by a guard that was told not to
    permit.release();
  }
  std::atomic<int> holders{0}, most{0}, done{0};
  std::vector<std::thread> threads;
  {
    PermitHold held(permit);
    EXPECT_FALSE(permit.try_acquire());
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
          PermitHold hold(permit);
          const int now = ++holders;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          --holders;
        }
        ++done;
      });
    }
    EXPECT_EQ(done, 0);  // all wait while the permit is held
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, 8);
  EXPECT_EQ(most, 1);
  EXPECT_TRUE(permit.try_acquire());
}

}  // namespace
}  // namespace tally
