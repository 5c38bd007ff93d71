#include "core/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/thread.h"

namespace tally {

struct TaskPool::Impl {
  std::string name;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  int idle = 0;
  bool stopping = false;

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
      try {
        fn();
      } catch (...) {
        // Task bodies turn their failures into values; nothing may unwind past here.
      }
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
  std::unique_lock lock(impl_->mutex);
  impl_->queue.push_back(std::move(fn));
  if (impl_->idle >= static_cast<int>(impl_->queue.size())) {
    impl_->cv.notify_one();
    return;
  }
  lock.unlock();
  // Every thread is busy: add one. It keeps the pool alive while it runs.
  if (!platform::thread_start([impl = impl_] { impl->worker(); })) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "a worker thread could not be started");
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
