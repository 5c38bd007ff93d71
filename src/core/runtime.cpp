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
  bool stopping = false;

  // Task bodies turn their failures into values; nothing may unwind past here.
  static void run(const std::function<void()>& fn) { task_run_logged("task", fn); }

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
      auto fn = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      run(fn);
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
    std::lock_guard lock(impl_->mutex);
    if (impl_->idle > static_cast<int>(impl_->queue.size())) {
      impl_->queue.push_back(std::move(fn));
      impl_->cv.notify_one();
      return;
    }
  }
  // Every thread is busy: a new one runs this task first and then serves the queue; it
  // keeps the pool alive while it runs. When no thread can be started this throws and
  // nothing was queued.
  platform::thread_detached_start([impl = impl_, fn = std::move(fn)] {
    platform::thread_name_set(impl->name);
    Impl::run(fn);
    impl->worker();
  });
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
