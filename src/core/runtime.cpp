#include "core/runtime.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/task_boundary.h"
#include "platform/thread.h"

namespace tally {

struct TaskPool::Impl : std::enable_shared_from_this<TaskPool::Impl> {
  // A job waiting for a thread; `kept` marks the run of a serial queue, which a stop keeps.
  struct Job {
    std::function<void()> fn;
    bool kept = false;
  };

  std::string name;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Job> queue;
  int idle = 0;
  int running = 0;                  // jobs being run
  std::uint64_t ended = 0;          // jobs, and jobs of the serial queues, that have ended
  bool stopping = false;            // the pool object is gone: threads end once the queue is empty
  bool stopped = false;             // the program ends: no post is taken, queued runs still are
  std::condition_variable settled;  // a job ended

  void job_ended() {
    std::lock_guard lock(mutex);
    ++ended;
    settled.notify_all();
  }

  // Runs one job that was counted as running. Task bodies turn their failures into values;
  // nothing may unwind past here. What the job holds goes before it counts as ended.
  void run(std::function<void()> fn) {
    task_run_logged("task", fn);
    fn = nullptr;
    std::lock_guard lock(mutex);
    --running;
    ++ended;
    settled.notify_all();
  }

  void worker() {
    platform::thread_name_set(name);
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      // An idle thread waits a while for more work, then ends.
      bool got = cv.wait_for(lock, std::chrono::seconds(30),
                             [this] { return stopping || !queue.empty(); });
      --idle;
      if (!got || (stopping && queue.empty())) return;
      if (queue.empty()) continue;
      auto fn = std::move(queue.front().fn);
      queue.pop_front();
      ++running;
      lock.unlock();
      run(std::move(fn));
      lock.lock();
    }
  }

  // Takes the job: an idle thread's, else a new thread's. A stopped pool drops a job
  // (outside the lock, as the caller's own) or refuses a kept one; when no thread can be
  // started this throws and nothing was queued.
  void post(std::function<void()> fn, bool kept) {
    {
      std::unique_lock lock(mutex);
      if (stopped) {
        lock.unlock();
        if (kept) throw std::runtime_error(kProgramEnding);
        return;  // fn goes here, on the caller's thread
      }
      if (idle > static_cast<int>(queue.size())) {
        queue.push_back({std::move(fn), kept});
        cv.notify_one();
        return;
      }
      ++running;
    }
    // Every thread is busy: a new one runs this task first and then serves the queue; it
    // keeps the pool alive while it runs.
    try {
      platform::thread_detached_start([impl = shared_from_this(), fn = std::move(fn)]() mutable {
        platform::thread_name_set(impl->name);
        impl->run(std::move(fn));
        impl->worker();
      });
    } catch (...) {
      std::lock_guard lock(mutex);
      --running;
      settled.notify_all();
      throw;
    }
  }
};

TaskPool::TaskPool(const char* thread_name) : impl_(std::make_shared<Impl>()) {
  impl_->name = thread_name;
}

TaskPool::~TaskPool() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopping = true;
  impl_->cv.notify_all();
}

void TaskPool::post(std::function<void()> fn) { impl_->post(std::move(fn), false); }

bool TaskPool::stop(std::chrono::milliseconds limit) {
  Impl& pool = *impl_;
  std::deque<Impl::Job> dropped;
  std::unique_lock lock(pool.mutex);
  pool.stopped = true;
  // The runs of the serial queues stay for the threads that are idle; the rest goes.
  std::deque<Impl::Job> kept;
  for (auto& job : pool.queue) (job.kept ? kept : dropped).push_back(std::move(job));
  pool.queue.swap(kept);
  lock.unlock();
  dropped.clear();  // outside the lock: a dropped job may post on its way out
  lock.lock();
  const auto busy = [&pool] { return pool.running > 0 || !pool.queue.empty(); };
  for (std::uint64_t seen = pool.ended; busy(); seen = pool.ended) {
    if (!pool.settled.wait_for(lock, limit, [&] { return !busy() || pool.ended != seen; })) {
      dropped.swap(pool.queue);
      lock.unlock();
      dropped.clear();
      return false;
    }
  }
  return true;
}

bool TaskPool::stopped() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stopped;
}

void TaskPool::resume() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopped = false;
}

struct SerialQueue::Impl {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;
  bool draining = false;  // a job of the pool runs the queue

  // Runs the queued jobs in order until none is left; each that ends tells the pool, whose
  // stop waits while the queue moves.
  static void drain(const std::shared_ptr<Impl>& self, TaskPool::Impl& pool) {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(self->mutex);
        if (self->jobs.empty()) {
          self->draining = false;
          return;
        }
        job = std::move(self->jobs.front());
        self->jobs.pop_front();
      }
      task_run_logged("task", job);
      job = nullptr;
      pool.job_ended();
    }
  }
};

SerialQueue::SerialQueue() : impl_(std::make_shared<Impl>()) {}

void SerialQueue::post(std::function<void()> job) {
  TaskPool& pool = blocking_pool();
  // The queue's lock is held to the end: the run posted here takes it before its first job.
  std::lock_guard lock(impl_->mutex);
  if (impl_->draining) {
    if (pool.stopped()) throw std::runtime_error(kProgramEnding);
    impl_->jobs.push_back(std::move(job));
    return;
  }
  // A run the pool drops unrun (a stop that gave up waiting) drops the queued jobs with it,
  // and the queue takes jobs again once the pool does.
  struct Drain {
    std::shared_ptr<Impl> impl;
    bool ran = false;
    ~Drain() {
      if (ran) return;
      std::deque<std::function<void()>> dropped;
      std::lock_guard lock(impl->mutex);
      dropped.swap(impl->jobs);
      impl->draining = false;
    }
  };
  auto drain = std::make_shared<Drain>(impl_);
  try {
    pool.impl_->post(
        [drain, pool = pool.impl_] {
          drain->ran = true;
          Impl::drain(drain->impl, *pool);
        },
        true);
  } catch (...) {
    drain->ran = true;  // nothing was queued: the job goes back out
    throw;
  }
  impl_->jobs.push_back(std::move(job));
  impl_->draining = true;
}

TaskPool& worker_pool() {
  static auto* pool = new TaskPool("worker");
  return *pool;
}

TaskPool& blocking_pool() {
  static auto* pool = new TaskPool("blocking");
  return *pool;
}

}  // namespace tally
