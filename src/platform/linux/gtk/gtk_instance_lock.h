// A lock file that only one running copy of the program holds: "<app id>.lock" in the user's
// runtime folder ($XDG_RUNTIME_DIR), held with flock for the life of the process. It keeps a
// second copy out when the session bus, which normally tells copies apart, is missing.
#pragma once

#include <string>
#include <string_view>

namespace tally::platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result { acquired, held_elsewhere, failed };
  // `error` says why on `failed` (the lock file could not be opened).
  Result acquire(std::string_view app_id, std::string& error);
  bool held() const { return fd_ >= 0; }
  // Gives the lock up before the process ends (a restart into a new program).
  void release();

 private:
  int fd_ = -1;
};

}  // namespace tally::platform
