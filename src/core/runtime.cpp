#include "core/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/task_boundary.h"
#include "platform/thread.h"

namespace tally {

struct TaskPool::Impl : std::enable_shared_from_this<TaskPool::Impl> {
  // A job waiting for a thread; `writes` marks a write (a job posted as one, or the run of a
  // serial queue), which a stop keeps.
  struct Job {
    std::function<void()> fn;
    bool writes = false;
  };

  std::string name;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Job> queue;
  int idle = 0;
  int running = 0;                  // jobs being run
  int running_writes = 0;           // of them, the writes
  std::uint64_t ended = 0;          // jobs, and jobs of the serial queues, that have ended
  bool stopping = false;            // the pool object is gone: threads end once the queue is empty
  bool stopped = false;             // the program ends: no post is taken, queued writes still are
  bool writes_cut = false;          // a stop since the last resume left writes unfinished
  std::condition_variable settled;  // a job ended

  bool stopped_now() {
    std::lock_guard lock(mutex);
    return stopped;
  }

  void job_ended() {
    std::lock_guard lock(mutex);
    ++ended;
    settled.notify_all();
  }

  // Runs one job that was counted as running. Task bodies turn their failures into values;
  // nothing may unwind past here. What the job holds goes before it counts as ended.
  void run(std::function<void()> fn, bool writes) {
    task_run_logged("task", fn);
    fn = nullptr;
    std::lock_guard lock(mutex);
    --running;
    if (writes) --running_writes;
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
      const bool writes = queue.front().writes;
      queue.pop_front();
      ++running;
      if (writes) ++running_writes;
      lock.unlock();
      run(std::move(fn), writes);
      lock.lock();
    }
  }

  // Takes the job: an idle thread's, else a new thread's. A stopped pool drops a job
  // (outside the lock, as the caller's own) or refuses a write; when no thread can be started
  // this throws and nothing was queued.
  void post(std::function<void()> fn, bool writes) {
    {
      std::unique_lock lock(mutex);
      if (stopped) {
        lock.unlock();
        if (writes) throw std::runtime_error(kProgramEnding);
        return;  // fn goes here, on the caller's thread
      }
      if (idle > static_cast<int>(queue.size())) {
        queue.push_back({std::move(fn), writes});
        cv.notify_one();
        return;
      }
      ++running;
      if (writes) ++running_writes;
    }
    // Every thread is busy: a new one runs this task first and then serves the queue; it
    // keeps the pool alive while it runs.
    try {
      platform::thread_detached_start(
          [impl = shared_from_this(), fn = std::move(fn), writes]() mutable {
            platform::thread_name_set(impl->name);
            impl->run(std::move(fn), writes);
            impl->worker();
          });
    } catch (...) {
      std::lock_guard lock(mutex);
      --running;
      if (writes) --running_writes;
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

void TaskPool::post(std::function<void()> fn, JobKind kind) {
  impl_->post(std::move(fn), kind == JobKind::writes);
}

void TaskPool::stop_taking() {
  Impl& pool = *impl_;
  std::deque<Impl::Job> dropped;
  {
    std::lock_guard lock(pool.mutex);
    pool.stopped = true;
    // The writes stay for the threads that are idle; the rest goes.
    std::deque<Impl::Job> writes;
    for (auto& job : pool.queue) (job.writes ? writes : dropped).push_back(std::move(job));
    pool.queue.swap(writes);
  }
  dropped.clear();  // outside the lock: a dropped job may post on its way out
}

bool TaskPool::stop(std::chrono::milliseconds still,
                    std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::time_point::max() - now);
  return stop(still, deadline, still < room ? now + still : deadline);
}

bool TaskPool::stop(std::chrono::milliseconds still, std::chrono::steady_clock::time_point deadline,
                    std::chrono::steady_clock::time_point unwind) {
  stop_taking();
  Impl& pool = *impl_;
  std::deque<Impl::Job> dropped;
  std::unique_lock lock(pool.mutex);
  // The writes: running, or waiting for a thread (nothing else is left in the queue).
  const auto writing = [&pool] { return pool.running_writes > 0 || !pool.queue.empty(); };
  for (std::uint64_t seen = pool.ended; writing(); seen = pool.ended) {
    // The wait for the next job to end: `still`, cut at the deadline.
    const auto now = std::chrono::steady_clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const auto until = room > still ? now + still : deadline;
    if (!pool.settled.wait_until(lock, until, [&] { return !writing() || pool.ended != seen; })) {
      pool.writes_cut = true;
      dropped.swap(pool.queue);
      lock.unlock();
      dropped.clear();
      return false;
    }
  }
  // The other jobs were told the program ends: until `unwind` to end, never a wait past it.
  return pool.settled.wait_until(lock, std::min(unwind, deadline),
                                 [&pool] { return pool.running == 0; });
}

bool TaskPool::writes_cut() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->writes_cut;
}

bool TaskPool::stopped() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stopped;
}

void TaskPool::resume() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopped = false;
  impl_->writes_cut = false;
}

bool FunctionJob::take_place_of(QueueJob& older) {
  if (whole_.empty()) return false;
  auto* job = dynamic_cast<FunctionJob*>(&older);
  return job != nullptr && job->whole_ == whole_;
}

struct SerialQueue::Impl {
  std::mutex mutex;
  std::deque<std::unique_ptr<QueueJob>> jobs;  // waiting, in order; the running one is not here
  bool draining = false;                       // a job of the pool runs the queue

  // Runs the queued jobs in order until none is left; each that ends tells the pool, whose
  // stop waits while the queue moves.
  static void drain(const std::shared_ptr<Impl>& self, TaskPool::Impl& pool) {
    for (;;) {
      std::unique_ptr<QueueJob> job;
      {
        std::lock_guard lock(self->mutex);
        if (self->jobs.empty()) {
          self->draining = false;
          return;
        }
        job = std::move(self->jobs.front());
        self->jobs.pop_front();
      }
      // At the program's end only the writes are waited for: a read goes unrun, and its
      // caller is told so as the job goes.
      if (job->writes() || !pool.stopped_now()) {
        std::function<void()> run = [&job] { job->run(); };
        task_run_logged("task", run);
      }
      job.reset();
      pool.job_ended();
    }
  }

  // Queues the job behind the others, or in the place of the last one when it does all that
  // one was queued for. Answers the job it replaced, to be let go outside the lock.
  std::unique_ptr<QueueJob> push(std::unique_ptr<QueueJob> job) {
    std::unique_ptr<QueueJob> replaced;
    if (!jobs.empty() && job->take_place_of(*jobs.back())) {
      replaced = std::move(jobs.back());
      jobs.back() = std::move(job);
    } else {
      jobs.push_back(std::move(job));
    }
    return replaced;
  }
};

SerialQueue::SerialQueue() : impl_(std::make_shared<Impl>()) {}

void SerialQueue::post(std::unique_ptr<QueueJob> job) {
  TaskPool& pool = blocking_pool();
  std::unique_ptr<QueueJob> replaced;  // let go after the lock, with what it holds
  // The queue's lock is held to the end: the run posted here takes it before its first job.
  std::unique_lock lock(impl_->mutex);
  if (impl_->draining) {
    if (pool.stopped()) throw std::runtime_error(kProgramEnding);
    replaced = impl_->push(std::move(job));
    lock.unlock();
    return;
  }
  // A run the pool drops unrun (a stop that gave up waiting) drops the queued jobs with it,
  // and the queue takes jobs again once the pool does.
  struct Drain {
    std::shared_ptr<Impl> impl;
    bool ran = false;
    ~Drain() {
      if (ran) return;
      std::deque<std::unique_ptr<QueueJob>> dropped;
      std::lock_guard lock(impl->mutex);
      dropped.swap(impl->jobs);
      impl->draining = false;
    }
  };
  auto drain = std::make_shared<Drain>(impl_);
  try {
    // The queue's run is one of the pool's writes: the end waits for it.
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
