#include "core/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "core/task_boundary.h"
#include "platform/thread.h"

namespace tally {

struct TaskPool::Impl {
  std::string name;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  int idle = 0;
  int running = 0;                  // jobs being run
  bool stopping = false;            // the pool object is gone: threads end once the queue is empty
  bool stopped = false;             // the program ends: nothing more is started
  std::condition_variable settled;  // a job ended

  // Runs one job that was counted as running. Task bodies turn their failures into values;
  // nothing may unwind past here. What the job holds goes before it counts as ended.
  void run(std::function<void()> fn) {
    task_run_logged("task", fn);
    fn = nullptr;
    std::lock_guard lock(mutex);
    --running;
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
      auto fn = std::move(queue.front());
      queue.pop_front();
      ++running;
      lock.unlock();
      run(std::move(fn));
      lock.lock();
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

void TaskPool::post(std::function<void()> fn) {
  {
    std::unique_lock lock(impl_->mutex);
    if (impl_->stopped) {
      lock.unlock();
      return;  // fn goes here, on the caller's thread
    }
    if (impl_->idle > static_cast<int>(impl_->queue.size())) {
      impl_->queue.push_back(std::move(fn));
      impl_->cv.notify_one();
      return;
    }
    ++impl_->running;
  }
  // Every thread is busy: a new one runs this task first and then serves the queue; it
  // keeps the pool alive while it runs. When no thread can be started this throws and
  // nothing was queued.
  try {
    platform::thread_detached_start([impl = impl_, fn = std::move(fn)]() mutable {
      platform::thread_name_set(impl->name);
      impl->run(std::move(fn));
      impl->worker();
    });
  } catch (...) {
    std::lock_guard lock(impl_->mutex);
    --impl_->running;
    impl_->settled.notify_all();
    throw;
  }
}

bool TaskPool::stop(std::chrono::milliseconds limit) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(impl_->mutex);
  impl_->stopped = true;
  dropped.swap(impl_->queue);
  lock.unlock();
  dropped.clear();  // outside the lock: a dropped job may post on its way out
  lock.lock();
  return impl_->settled.wait_for(lock, limit, [this] { return impl_->running == 0; });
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

  // Runs the queued jobs in order until none is left.
  static void drain(const std::shared_ptr<Impl>& self) {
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
    }
  }
};

SerialQueue::SerialQueue() : impl_(std::make_shared<Impl>()) {}

void SerialQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->jobs.push_back(std::move(job));
    if (impl_->draining) return;
    impl_->draining = true;
  }
  // A pool that drops the job unrun (stopped for the program's end) drops the queued jobs with
  // it, and the queue takes jobs again once the pool does.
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
    blocking_pool().post([drain] {
      drain->ran = true;
      Impl::drain(drain->impl);
    });
  } catch (...) {
    drain->ran = true;
    // Nothing runs the queue: the job goes back out, and the next post tries again.
    std::lock_guard lock(impl_->mutex);
    impl_->jobs.pop_back();
    impl_->draining = false;
    throw;
  }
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
