// A single permit that one holder at a time takes, built on a mutex and a condition
// variable so a release always wakes a waiter, and the guard that holds it for a scope.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tally {

class Permit {
 public:
  void acquire() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return free_; });
    free_ = false;
  }
  bool try_acquire() {
    std::lock_guard lock(mutex_);
    if (!free_) return false;
    free_ = false;
    return true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      free_ = true;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool free_ = true;
};

// Holds the permit while it lives, when asked to take it.
class PermitHold {
 public:
  explicit PermitHold(Permit& permit, bool take = true) : permit_(take ? &permit : nullptr) {
    if (permit_ != nullptr) permit_->acquire();
  }
  ~PermitHold() {
    if (permit_ != nullptr) permit_->release();
  }
  PermitHold(const PermitHold&) = delete;
  PermitHold& operator=(const PermitHold&) = delete;

 private:
  Permit* permit_;
};

}  // namespace tally
