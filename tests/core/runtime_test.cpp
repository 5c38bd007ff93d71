#include "core/runtime.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "platform/thread.h"

namespace tally {
namespace {

// Whether the calling thread has an alternate signal stack.
bool alternate_stack_set() {
  stack_t current{};
  return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
         current.ss_size > 0;
}

TEST(Threads, EveryStartedThreadHasAnAlternateSignalStack) {
  // Detached threads, with the default stack and with a stack of their own size.
  for (std::size_t stack_bytes : {std::size_t{0}, std::size_t{256 * 1024}}) {
    std::promise<bool> seen;
    auto answer = seen.get_future();
    ASSERT_TRUE(
        platform::thread_start([&seen] { seen.set_value(alternate_stack_set()); }, stack_bytes));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(answer.get()) << stack_bytes;
  }

  bool joined_has_one = false;
  ASSERT_TRUE(
      platform::thread_run_with_stack(256 * 1024, [&] { joined_has_one = alternate_stack_set(); }));
  EXPECT_TRUE(joined_has_one);

  // The pools' threads start the same way.
  for (TaskPool* pool : {&worker_pool(), &blocking_pool()}) {
    std::promise<bool> seen;
    auto answer = seen.get_future();
    pool->post([&seen] { seen.set_value(alternate_stack_set()); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
  }
}

TEST(Threads, UsableCoresFollowTheThreadsAffinityNotTheMachinesCount) {
  // On a thread of the test's own, so the test program's other threads keep their processors.
  ASSERT_TRUE(platform::thread_run_with_stack(0, [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    }
    for (std::size_t n = 1; n <= std::min<std::size_t>(2, cpus.size()); ++n) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &some);
      ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
      EXPECT_EQ(platform::cores_usable(), n);
    }
  }));
}

TEST(TaskPools, BlockingRunOnAStoppedPoolAnswersTheFallbackWithoutRunning) {
  ASSERT_TRUE(blocking_pool().stop(std::chrono::seconds(10)));
  // The call waits on a thread of its own, which a call that never returns would leave
  // behind blocked instead of hanging the test.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto answered = std::make_shared<std::promise<int>>();
  auto answer = answered->get_future();
  ASSERT_TRUE(platform::thread_start(
      [ran, answered] {
        answered->set_value(blocking_run(
            [ran] {
              ran->store(true);
              return 1;
            },
            -1));
      },
      0));
  const auto status = answer.wait_for(std::chrono::seconds(10));
  blocking_pool().resume();
  ASSERT_EQ(status, std::future_status::ready) << "blocking_run still waits on a dropped job";
  EXPECT_EQ(answer.get(), -1);
  EXPECT_FALSE(ran->load());

  // Taken up again, the pool runs the function and hands back its result.
  EXPECT_EQ(blocking_run([] { return 7; }, -1), 7);
}

}  // namespace
}  // namespace tally
