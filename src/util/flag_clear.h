// Clears an atomic flag when the scope ends, however it ends, so a busy or in-flight flag
// can never stay set after its holder is gone.
#pragma once

#include <atomic>

namespace tally {

class FlagClear {
public:
  explicit FlagClear(std::atomic<bool>& flag) : flag_(flag) {}
  ~FlagClear() { flag_.store(false); }
  FlagClear(const FlagClear&) = delete;
  FlagClear& operator=(const FlagClear&) = delete;

private:
  std::atomic<bool>& flag_;
};

}  // namespace tally
