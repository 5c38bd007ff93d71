// Clears an atomic flag when the scope ends, however it ends, so a busy or in-flight flag
// can never stay set after its holder is gone. A holder that hands the flag on to a task
// it has started calls hand_over(); the task then clears it.
#pragma once

#include <atomic>

namespace tally {

class FlagClear {
 public:
  explicit FlagClear(std::atomic<bool>& flag) : flag_(flag) {}
  ~FlagClear() {
    if (!handed_over_) flag_.store(false);
  }
  FlagClear(const FlagClear&) = delete;
  FlagClear& operator=(const FlagClear&) = delete;
  void hand_over() { handed_over_ = true; }

 private:
  std::atomic<bool>& flag_;
  bool handed_over_ = false;
};

}  // namespace tally
