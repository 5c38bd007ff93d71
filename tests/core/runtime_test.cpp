#include "core/runtime.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "support/eventually.h"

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

// What the jobs of the queues did, in the order they did it.
class Record {
 public:
  std::function<void()> job(std::string mark) {
    return [this, mark = std::move(mark)] {
      std::lock_guard lock(mutex_);
      marks_.push_back(mark);
    };
  }
  std::vector<std::string> marks() {
    std::lock_guard lock(mutex_);
    return marks_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> marks_;
};

// Blocking jobs that stay on their threads until the test lets them go.
class HeldJobs {
 public:
  std::function<void()> job() {
    return [this] {
      started_.fetch_add(1);
      open_.wait();
    };
  }
  bool started(int n) {
    return test::eventually([&] { return started_.load() >= n; }, std::chrono::seconds(30));
  }
  void open() {
    if (!opened_.exchange(true)) release_.set_value();
  }

 private:
  std::atomic<int> started_{0};
  std::atomic<bool> opened_{false};
  std::promise<void> release_;
  std::shared_future<void> open_ = release_.get_future().share();
};

// A stop waits for the jobs that do not write as long as its own caller asks, whatever an
// earlier stop asked: after a stop that waited for nothing, one of 30 s waits for a job that
// takes a second to unwind (a read whose tool is still being reaped).
TEST(TaskPools, AStopWaitsAsLongAsItsCallerAsksAfterAShorterOne) {
  TaskPool pool("test");
  HeldJobs gate;
  std::atomic<bool> ended{false};
  pool.post([&ended, held = gate.job()] {
    held();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ended = true;
  });
  ASSERT_TRUE(gate.started(1));
  EXPECT_FALSE(pool.stop(std::chrono::milliseconds(0)));
  gate.open();
  EXPECT_TRUE(pool.stop(std::chrono::seconds(30)));
  EXPECT_TRUE(ended.load());
}

// The program's end: whatever was queued on a file's queue before the blocking pool stopped
// runs, in order, before the stop ends (a queue that runs and one whose run the pool had not
// yet started alike); a post after the stop is refused and its job let go unrun.
TEST(SerialQueues, JobsQueuedBeforeTheStopAllRunInOrderAndLaterPostsAreRefused) {
  HeldJobs gate;
  Record record;
  // Two idle threads in the pool, so the second queue's run waits in the pool's own queue
  // for a thread to take it.
  HeldJobs warm;
  for (int i = 0; i < 2; ++i) blocking_pool().post(warm.job());
  ASSERT_TRUE(warm.started(2));
  warm.open();
  SerialQueue running, waiting;
  running.post(gate.job());
  ASSERT_TRUE(gate.started(1));
  for (const char* mark : {"a1", "a2", "a3"}) running.post(record.job(mark));
  for (const char* mark : {"b1", "b2", "b3"}) waiting.post(record.job(mark));
  auto stopped =
      std::async(std::launch::async, [] { return blocking_pool().stop(std::chrono::seconds(30)); });
  ASSERT_TRUE(test::eventually([] { return blocking_pool().stopped(); }, std::chrono::seconds(30)));

  for (SerialQueue* queue : {&running, &waiting}) {
    auto held = std::make_shared<int>(0);
    EXPECT_THROW(queue->post([held] { ++*held; }), std::runtime_error);
    EXPECT_EQ(held.use_count(), 1) << "a refused job is still held";
    EXPECT_EQ(*held, 0);
  }
  gate.open();
  const bool ended =
      stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready && stopped.get();
  blocking_pool().resume();
  ASSERT_TRUE(ended) << "the stop did not end with its queues";
  std::vector<std::string> a, b;
  for (const std::string& mark : record.marks()) (mark[0] == 'a' ? a : b).push_back(mark);
  EXPECT_EQ(a, (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(b, (std::vector<std::string>{"b1", "b2", "b3"}));

  // Taken up again, the queues run what is posted.
  std::promise<void> ran;
  running.post([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// A job that never ends (a disk that never answers) holds the stop for its limit, no longer;
// what was queued behind it is not dropped, and runs if the job ever ends.
TEST(SerialQueues, AJobThatNeverEndsHoldsTheStopNoLongerThanItsLimit) {
  HeldJobs never;
  Record record;
  SerialQueue queue;
  queue.post(never.job());
  ASSERT_TRUE(never.started(1));
  queue.post(record.job("after"));
  auto stopped = std::async(std::launch::async,
                            [] { return blocking_pool().stop(std::chrono::milliseconds(100)); });
  const bool returned = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the stop waited past its limit";
  if (returned) {
    EXPECT_FALSE(stopped.get()) << "the stop took a job still running for ended";
  }
  EXPECT_TRUE(record.marks().empty());
  never.open();
  EXPECT_TRUE(test::eventually([&] { return !record.marks().empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(record.marks(), std::vector<std::string>{"after"});
  blocking_pool().resume();
}

// The end's first step takes no more work and cuts no write: a write posted later is refused
// and a read dropped unrun, while the write under way goes on; the stop that follows waits for
// it and finds nothing cut.
TEST(TaskPools, TakingNoMoreWorkRefusesNewJobsAndCutsNoWrite) {
  TaskPool pool("test");
  HeldJobs gate;
  pool.post(gate.job(), JobKind::writes);
  ASSERT_TRUE(gate.started(1));
  pool.stop_taking();
  EXPECT_TRUE(pool.stopped());
  auto held = std::make_shared<int>(0);
  EXPECT_THROW(pool.post([held] { ++*held; }, JobKind::writes), std::runtime_error);
  pool.post([held] { ++*held; });
  EXPECT_EQ(held.use_count(), 1) << "a job posted after the pool stopped taking work is held";
  gate.open();
  EXPECT_TRUE(pool.stop(std::chrono::seconds(30)));
  EXPECT_FALSE(pool.writes_cut());
  EXPECT_EQ(*held, 0);
}

// Whole writes of a file: a newer one takes the place of the write that still waits last in
// the queue, so a run of them made while the disk is slow ends in one write of the newest. A
// job between two writes (a read, a write of a part) keeps both, and nothing but a whole write
// of the same file is ever left out; what a replaced write held goes with it.
TEST(SerialQueues, ANewerWholeWriteTakesThePlaceOfTheOneWaitingLast) {
  HeldJobs gate;
  Record record;
  SerialQueue queue;
  queue.post(gate.job());
  ASSERT_TRUE(gate.started(1));
  auto held = std::make_shared<int>(0);
  auto whole = [&](const char* file, std::string mark) {
    auto run = record.job(std::move(mark));
    queue.post(std::make_unique<FunctionJob>([run, held] { run(); }, file));
  };
  whole("f", "f1");
  whole("f", "f2");
  whole("f", "f3");
  queue.post(record.job("read"));
  whole("f", "f4");
  whole("g", "g1");  // another file's write: both stay
  whole("f", "f5");
  queue.post(record.job("p1"));  // a job that is not a whole write is never replaced
  queue.post(record.job("p2"));
  whole("f", "f6");
  whole("f", "f7");
  EXPECT_EQ(held.use_count(), 1 + 5) << "the replaced writes are still held";
  gate.open();
  ASSERT_TRUE(test::eventually([&] { return record.marks().size() == 8; }));
  EXPECT_EQ(record.marks(),
            (std::vector<std::string>{"f3", "read", "f4", "g1", "f5", "p1", "p2", "f7"}));
}

// The whole wait of a stop has a bound of its own: jobs that keep ending (a long run of slow
// writes) hold the stop no longer than its deadline, though each ended within `still`.
TEST(SerialQueues, JobsThatKeepEndingHoldTheStopNoLongerThanItsDeadline) {
  SerialQueue queue;
  std::atomic<bool> hurry{false};
  std::atomic<int> ran{0};
  constexpr int kJobs = 2000;  // 40 s of work unless hurried
  for (int i = 0; i < kJobs; ++i) {
    queue.post([&] {
      if (!hurry.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ran.fetch_add(1);
    });
  }
  auto stopped = std::async(std::launch::async, [] {
    return blocking_pool().stop(std::chrono::seconds(30),
                                std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  });
  const bool returned = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const int ran_at_return = ran.load();
  hurry = true;
  EXPECT_TRUE(returned) << "the stop waited past its deadline";
  if (returned) {
    EXPECT_FALSE(stopped.get()) << "the stop took jobs still queued for ended";
  }
  EXPECT_LT(ran_at_return, kJobs);
  // What is still queued runs on; the pool takes work again once it has.
  EXPECT_TRUE(test::eventually([&] { return ran.load() == kJobs; }));
  blocking_pool().resume();
}

}  // namespace
}  // namespace tally
